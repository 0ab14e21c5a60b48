// The profile of one user: identity, badges, roles in the current server, a
// private note, mutual servers and friends, and a way to message them.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import '@assets/styles/profile.css';
import { conversationApi } from '../../core/api/endpoints/conversation';
import { userApi } from '../../core/api/endpoints/user';
import { getApiErrorText } from '../../core/api/errorText';
import type { ProfileSummary } from '../../core/api/models';
import { formatDate, formatNumber, formatRelativeTime, useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';
import { useShellNavigation } from '../../core/shell/regions';
import {
  conversationStore,
  friendsStore,
  toast,
  usePresencePreferenceStore,
  useRealtimeStatusStore,
  useServerStore,
  workspaceStore,
} from '../../core/stores';
import type { Member, Role } from '../../core/types';
import { presenceDisplay } from '../../core/types/presence';
import { createProfileNote, NOTE_MAX_LENGTH } from './profileNote';
import { profileStore, useProfileStore, type ProfileTarget } from './profileStore';
import {
  distinctNickname,
  firstLetter,
  heroBackground,
  ownPresence,
  serverRoles,
} from './profileView';

type Tab = 'info' | 'servers' | 'friends';

const NO_ROLES: Role[] = [];
const NO_MEMBERS: Member[] = [];
const ROLE_DOT_FALLBACK = '#64748b';

export function ProfileModal() {
  const target = useProfileStore((state) => state.profile);
  if (!target) return null;
  return <ProfileView key={`${target.userId}:${target.serverId ?? ''}`} target={target} />;
}

/** The direct conversation already known for the user, if any. */
function knownDirectConversation(summary: ProfileSummary): string | null {
  if (summary.directConversationId) return summary.directConversationId;
  const friend = friendsStore.getState().friends.find((f) => f.userId === summary.userId);
  if (friend?.directConversationId) return friend.directConversationId;
  const held = Object.values(conversationStore.getState().summaries).find(
    (c) => c?.type === 'direct' && c.members.some((m) => m.userId === summary.userId),
  );
  return held?.id ?? null;
}

function ProfileView({ target }: { target: ProfileTarget }) {
  const { t, locale } = useI18n();
  const navigation = useShellNavigation();
  const [tab, setTab] = useState<Tab>('info');
  const [summary, setSummary] = useState<ProfileSummary | null>(null);
  const [noteLoaded, setNoteLoaded] = useState(false);
  const [opening, setOpening] = useState(false);
  const [profileNote] = useState(() => createProfileNote(target.userId));
  const note = useSyncExternalStore(profileNote.subscribe, profileNote.getState);

  const serverId = target.serverId ?? null;
  const member = useServerStore((state) =>
    serverId
      ? ((state.members[serverId] ?? NO_MEMBERS).find((m) => m.userId === target.userId) ?? null)
      : null,
  );
  const allRoles = useServerStore((state) => (serverId ? state.roles[serverId] : null) ?? NO_ROLES);
  const roles = useMemo(() => serverRoles(member, allRoles, locale), [member, allRoles, locale]);
  const realtimeStatus = useRealtimeStatusStore((state) => state.status);
  const preference = usePresencePreferenceStore((state) => state.preference);

  const close = useCallback(() => profileStore.getState().closeProfile(), []);

  useEffect(() => {
    let live = true;
    userApi.getProfileSummary(target.userId).then(
      (loaded) => live && setSummary(loaded),
      () => {
        if (!live) return;
        toast.error(t('profile.toast.loadFailed'));
        if (profileStore.getState().profile === target) close();
      },
    );
    userApi.getNote(target.userId).then(
      (loaded) => {
        if (!live) return;
        profileNote.load(typeof loaded?.content === 'string' ? loaded.content : '');
        setNoteLoaded(true);
      },
      () => live && setNoteLoaded(true),
    );
    return () => {
      live = false;
    };
    // The text lookup changing language does not reload the profile.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [target, close, profileNote]);

  /** Saves the note; a failure is told and the saved text put back. */
  const saveNote = useCallback(async () => {
    if (!noteLoaded) return;
    try {
      await profileNote.save();
    } catch (error) {
      toast.error(getApiErrorText(error, 'profile.toast.noteSaveFailed'));
    }
  }, [noteLoaded, profileNote]);

  /** Saves the note, then closes unless another profile was opened meanwhile. */
  const saveAndClose = useCallback(async () => {
    await saveNote();
    if (profileStore.getState().profile === target) close();
  }, [saveNote, target, close]);

  const openMessage = async () => {
    if (!summary) return;
    setOpening(true);
    try {
      let conversationId = knownDirectConversation(summary);
      if (!conversationId) {
        const created = await conversationApi.createDirectConversation(summary.userId);
        conversationStore.getState().upsertConversationSummary(created);
        conversationId = created.id;
      }
      workspaceStore.getState().setActiveWorkspace('friends');
      navigation.selectConversation(conversationId);
      await saveAndClose();
    } catch (error) {
      toast.error(getApiErrorText(error, 'social.directMessageOpenFailed'));
    } finally {
      setOpening(false);
    }
  };

  const isSelf = summary?.isCurrentUser ?? false;
  const presence = isSelf
    ? ownPresence(realtimeStatus, preference)
    : (summary?.status ?? member?.status ?? 'offline');
  const shownPresence = presenceDisplay(presence);
  const name =
    member?.nickname?.trim() ||
    member?.displayName ||
    summary?.displayName ||
    summary?.username ||
    t('profile.modal.userFallback');
  const nickname = distinctNickname(member);
  const avatarUrl = summary?.avatarUrl ?? member?.avatarUrl ?? null;
  const isBot = summary?.isBot ?? member?.isBot ?? false;

  const badges: string[] = [];
  if (summary) {
    badges.push(t(shownPresence.key));
    if (summary.isFriend) {
      badges.push(
        summary.friendsSince
          ? t('profile.badge.friendSince', {
              value: Number.isNaN(Date.parse(summary.friendsSince))
                ? t('common.unknown')
                : formatDate(summary.friendsSince, undefined, locale),
            })
          : t('profile.badge.friend'),
      );
    } else if (!isSelf) {
      badges.push(t('profile.badge.notFriend'));
    }
    if (member) {
      badges.push(
        t('profile.badge.inServer', {
          value: formatRelativeTime(member.joinedAt, undefined, locale),
        }),
      );
    }
  }

  const title = summary ? name : t('profile.modal.loadingTitle');

  return (
    <Dialog
      className="profile-modal"
      title={title}
      onBackdrop={() => void saveAndClose()}
      onEscape={() => void saveAndClose()}
    >
      <div className="profile-hero" style={{ background: heroBackground(roles) }}>
        <button
          type="button"
          className="profile-close"
          aria-label={t('profile.modal.closeAria')}
          onClick={() => void saveAndClose()}
        >
          ×
        </button>
        <span className="profile-avatar">
          {avatarUrl ? <img src={avatarUrl} alt="" draggable={false} /> : firstLetter(name)}
          <span
            className="profile-presence-dot"
            style={{ background: shownPresence.color }}
            aria-hidden="true"
          />
        </span>
      </div>
      <div className="profile-identity">
        <strong className="profile-name">
          {title}
          {isBot && <span className="profile-bot">{t('common.botBadge')}</span>}
        </strong>
        {summary && <span className="profile-username">@{summary.username}</span>}
        {nickname && (
          <span className="profile-chip">
            {t('profile.modal.nicknameInServer', { value: nickname })}
          </span>
        )}
        <div className="profile-badges">
          {summary ? (
            badges.map((badge) => (
              <span key={badge} className="profile-badge">
                {badge}
              </span>
            ))
          ) : (
            <span className="profile-badge">{t('profile.modal.loadingBadges')}</span>
          )}
        </div>
        {summary && !isSelf && !isBot && (
          <button
            type="button"
            className="shell-button profile-message"
            disabled={opening}
            onClick={() => void openMessage()}
          >
            {t(opening ? 'profile.modal.messageOpening' : 'profile.modal.message')}
          </button>
        )}
      </div>
      <div className="profile-tabs" role="tablist">
        {(
          [
            ['info', t('profile.tab.info')],
            ['servers', t(isSelf ? 'profile.tab.servers' : 'profile.tab.mutualServers')],
            ['friends', t(isSelf ? 'profile.tab.friends' : 'profile.tab.mutualFriends')],
          ] as const
        ).map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={tab === key ? 'profile-tab is-active' : 'profile-tab'}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>
      <div className="profile-tab-body" role="tabpanel">
        {tab === 'info' && (
          <>
            {roles.length > 0 && (
              <section className="profile-section">
                <h3>{t('profile.section.serverRoles')}</h3>
                <div className="profile-roles">
                  {roles.map((role) => (
                    <span
                      key={role.id}
                      className="profile-role"
                      style={
                        role.colorHex
                          ? { borderColor: `${role.colorHex}66`, color: role.colorHex }
                          : undefined
                      }
                    >
                      <span
                        className="profile-role-dot"
                        style={{ background: role.colorHex ?? ROLE_DOT_FALLBACK }}
                      />
                      {role.name}
                    </span>
                  ))}
                </div>
              </section>
            )}
            <section className="profile-section">
              <h3>
                {t('profile.section.note')}
                <span className="profile-hint">{t('profile.section.noteVisibleOnlyToYou')}</span>
              </h3>
              <textarea
                className="profile-note"
                aria-label={t('profile.section.note')}
                maxLength={NOTE_MAX_LENGTH}
                value={note.edited}
                disabled={!noteLoaded}
                placeholder={
                  noteLoaded
                    ? t('profile.section.notePlaceholder')
                    : t('profile.section.noteLoading')
                }
                onChange={(event) => profileNote.edit(event.target.value)}
                onBlur={() => void saveNote()}
              />
              <span className="profile-note-length">
                {note.saving
                  ? t('profile.section.noteSaving')
                  : `${Array.from(note.edited).length}/${NOTE_MAX_LENGTH}`}
              </span>
            </section>
          </>
        )}
        {tab === 'servers' &&
          (!summary ? (
            <p className="profile-empty">{t('profile.section.serversLoading')}</p>
          ) : summary.mutualServers.length === 0 ? (
            <p className="profile-empty">
              {t(isSelf ? 'profile.section.serversEmptySelf' : 'profile.section.serversEmptyOther')}
            </p>
          ) : (
            <ul className="profile-list">
              {summary.mutualServers.map((server) => (
                <li key={server.serverId} className="profile-list-item">
                  <span className="profile-list-avatar">
                    {server.iconUrl ? (
                      <img src={server.iconUrl} alt="" />
                    ) : (
                      firstLetter(server.name)
                    )}
                  </span>
                  <span className="profile-list-name">{server.name}</span>
                  <span className="profile-list-meta">
                    {t('common.membersCount', {
                      count: formatNumber(server.memberCount, undefined, locale),
                    })}
                  </span>
                </li>
              ))}
            </ul>
          ))}
        {tab === 'friends' &&
          (!summary ? (
            <p className="profile-empty">{t('profile.section.friendsLoading')}</p>
          ) : summary.mutualFriends.length === 0 ? (
            <p className="profile-empty">
              {t(isSelf ? 'profile.section.friendsEmptySelf' : 'profile.section.friendsEmptyOther')}
            </p>
          ) : (
            <ul className="profile-list">
              {summary.mutualFriends.map((person) => (
                <li key={person.userId} className="profile-list-item">
                  <span className="profile-list-avatar">
                    {person.avatarUrl ? (
                      <img src={person.avatarUrl} alt="" />
                    ) : (
                      firstLetter(person.displayName)
                    )}
                  </span>
                  <span className="profile-list-name">{person.displayName}</span>
                  <span className="profile-list-meta">@{person.username}</span>
                </li>
              ))}
            </ul>
          ))}
      </div>
    </Dialog>
  );
}
