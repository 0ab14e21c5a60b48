import { useState } from 'react';
import { compareText, useI18n } from '../../../core/i18n';
import {
  memberVolume,
  settingsStore,
  useSettingsStore,
} from '../../../core/settings/settingsStore';
import { useShellNavigation } from '../../../core/shell/regions';
import type { Person } from '../../../core/shell/contacts';
import { toast, useFriendsStore, useServerStore } from '../../../core/stores';
import type { Member, Server, VoiceParticipant } from '../../../core/types';
import { hasServerPermission, memberShownName } from '../../permissions';
import type { MenuPoint } from '../../serverList/menuPlacement';
import { MenuItem, PopupMenu, SubmenuItem } from '../../serverList/PopupMenu';
import { serverViewServices } from '../../serverList/services';

export interface VoiceMemberMenuProps {
  server: Server;
  userId: string | null;
  participant: VoiceParticipant;
  member: Member | null;
  position: MenuPoint;
  onClose: () => void;
}

export function VoiceMemberMenu({
  server,
  userId,
  participant,
  member,
  position,
  onClose,
}: VoiceMemberMenuProps) {
  const { t, locale } = useI18n();
  const navigation = useShellNavigation();
  const servers = useServerStore((state) => state.servers);
  const memberLists = useServerStore((state) => state.members);
  const blocked = useFriendsStore((state) =>
    state.blockedUsers.some((entry) => entry.userId === participant.userId),
  );
  const localMuted = useSettingsStore(
    (state) => state.localMutedUsersByServer[server.id]?.includes(participant.userId) ?? false,
  );
  const volume = useSettingsStore((state) =>
    memberVolume(state.memberVolumesByServer, server.id, participant.userId),
  );
  const [inviteOpen, setInviteOpen] = useState(false);
  const [blockBusy, setBlockBusy] = useState(false);

  const isSelf = participant.userId === userId;
  const isBot = member?.isBot ?? false;
  const name = member ? memberShownName(member) : participant.displayName;
  const person: Person = {
    userId: participant.userId,
    username: member?.username ?? participant.displayName,
    displayName: member?.displayName ?? participant.displayName,
    avatarUrl: member?.avatarUrl ?? participant.avatarUrl,
  };
  const inviteServers = servers
    .filter(
      (entry) =>
        entry.id !== server.id &&
        hasServerPermission(entry, 'CreateInvites', userId) &&
        !(memberLists[entry.id] ?? []).some((held) => held.userId === participant.userId),
    )
    .sort((a, b) => compareText(a.name, b.name, locale));

  const toggleBlock = async () => {
    setBlockBusy(true);
    try {
      await navigation.setBlocked(person, !blocked);
    } catch {
      // The shell has shown the failure.
    } finally {
      setBlockBusy(false);
    }
  };

  const toggleLocalMute = () => {
    settingsStore.getState().setMemberLocallyMuted(server.id, participant.userId, !localMuted);
    toast.info(
      t(localMuted ? 'channelSidebar.voice.localUnmuted' : 'channelSidebar.voice.localMuted', {
        name,
      }),
    );
  };

  return (
    <PopupMenu position={position} onClose={onClose} closeOnScroll className="voice-member-menu">
      <MenuItem
        label={t('channelSidebar.voice.openProfile')}
        onSelect={() => {
          onClose();
          serverViewServices().openMemberPopout(server.id, participant.userId, null);
        }}
      />
      {!isSelf && !isBot && (
        <MenuItem
          label={t('social.actions.message')}
          onSelect={() => {
            onClose();
            navigation.openDirectMessage(person);
          }}
        />
      )}
      {inviteServers.length > 0 && (
        <SubmenuItem
          label={t('channelSidebar.voice.inviteToServer')}
          open={inviteOpen}
          onToggle={() => setInviteOpen((open) => !open)}
          submenuClassName="voice-invite-submenu"
        >
          <p className="popup-menu-hint">{t('channelSidebar.voice.inviteHint', { name })}</p>
          {inviteServers.map((entry) => (
            <MenuItem
              key={entry.id}
              label={entry.name}
              onSelect={() => {
                onClose();
                navigation.invitePersonToServer(person, entry).catch(() => undefined);
              }}
            >
              <span className="popup-menu-meta">
                {t('common.membersCount', { count: entry.memberCount })}
              </span>
            </MenuItem>
          ))}
        </SubmenuItem>
      )}
      {!isSelf && !isBot && (
        <MenuItem
          danger={!blocked}
          disabled={blockBusy}
          label={
            blockBusy
              ? t(blocked ? 'social.actions.unblocking' : 'social.actions.blocking')
              : t(blocked ? 'social.actions.unblock' : 'social.actions.block')
          }
          onSelect={() => void toggleBlock()}
        />
      )}
      {!isSelf && (
        <>
          <label className="popup-menu-slider">
            <span>
              {t('moderation.audio.volume')} <strong>{volume}%</strong>
            </span>
            <input
              type="range"
              min={0}
              max={200}
              step={1}
              value={volume}
              aria-label={t('moderation.audio.volumeAria')}
              onChange={(event) => {
                const value = Number(event.target.value);
                settingsStore
                  .getState()
                  .setMemberVolume(
                    server.id,
                    participant.userId,
                    Number.isFinite(value) ? value : 100,
                  );
              }}
            />
          </label>
          <MenuItem
            label={t('moderation.audio.localMute')}
            className={localMuted ? 'is-checked' : ''}
            onSelect={toggleLocalMute}
          >
            {localMuted && <span className="popup-menu-check">✓</span>}
          </MenuItem>
        </>
      )}
    </PopupMenu>
  );
}
