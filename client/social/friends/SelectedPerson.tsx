// The person in focus in the social workspace and the servers shared with them.
import { useMemo } from 'react';
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session/authStore';
import {
  useConversationStore,
  useFriendsStore,
  useServerStore,
  useWorkspaceStore,
} from '../../core/stores';
import type { Server } from '../../core/types';
import { actionKey, useFriendActionStore, type FriendActions } from './friendActions';
import { Avatar, SectionHeading } from './PersonParts';
import { focusedContact } from './socialContacts';

function SharedServer({ server }: { server: Server }) {
  const { t } = useI18n();
  return (
    <li className="social-shared-server" data-server-id={server.id}>
      <Avatar name={server.name} avatarUrl={server.iconUrl} />
      <div className="social-card-text">
        <strong className="social-card-name">{server.name}</strong>
        <span className="social-card-handle">
          {t('social.conversationPanel.sharedServerMembers', { count: server.memberCount })}
        </span>
      </div>
    </li>
  );
}

export function SelectedPerson({ actions }: { actions: FriendActions }) {
  const { t } = useI18n();
  const selectedFriendId = useWorkspaceStore((state) => state.selectedFriendId);
  const selectedConversationId = useWorkspaceStore((state) => state.selectedConversationId);
  const selectedDirectContact = useWorkspaceStore((state) => state.selectedDirectContact);
  const summaries = useConversationStore((state) => state.summaries);
  const currentUserId = useAuthStore((state) => state.user?.id ?? null);
  const friends = useFriendsStore((state) => state.friends);
  const servers = useServerStore((state) => state.servers);
  const members = useServerStore((state) => state.members);
  const busyKey = useFriendActionStore((state) => state.busyKey);

  const contact = useMemo(
    () =>
      focusedContact(
        {
          selectedFriendId,
          selectedConversationId,
          selectedDirectContact,
          summaries,
          currentUserId,
          friends,
        },
        { servers, members },
      ),
    [
      selectedFriendId,
      selectedConversationId,
      selectedDirectContact,
      summaries,
      currentUserId,
      friends,
      servers,
      members,
    ],
  );
  if (!contact) return null;

  const removing = busyKey === actionKey('remove', contact.userId);
  return (
    <section className="social-section social-selected" data-user-id={contact.userId}>
      <SectionHeading
        kicker={t('social.conversationPanel.selectedKicker')}
        title={t('social.conversationPanel.sharedServersTitle')}
      />
      <div className="social-card social-selected-person">
        <Avatar name={contact.displayName} avatarUrl={contact.avatarUrl} />
        <div className="social-card-text">
          <strong className="social-card-name">{contact.displayName}</strong>
          <span className="social-card-handle">@{contact.username}</span>
        </div>
        {contact.isFriend && (
          <div className="social-card-actions">
            <button
              type="button"
              className="shell-button is-ghost social-remove-button"
              disabled={removing}
              onClick={() => void actions.removeFriend(contact.userId)}
            >
              {t(removing ? 'social.actions.removingFriend' : 'social.actions.removeFriend')}
            </button>
          </div>
        )}
      </div>
      {contact.sharedServers.length > 0 ? (
        <ul className="social-shared-servers">
          {contact.sharedServers.map((server) => (
            <SharedServer key={server.id} server={server} />
          ))}
        </ul>
      ) : (
        <p className="social-note">
          {t(
            contact.isFriend
              ? 'social.conversationPanel.noSharedServerFriend'
              : 'social.conversationPanel.noSharedServerUser',
          )}
        </p>
      )}
    </section>
  );
}
