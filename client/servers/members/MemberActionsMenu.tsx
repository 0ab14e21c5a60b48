// The member actions menu: role assignment, direct server invite, message,
// block, the local volume and mute, and the moderation entries the rank
// rules allow. It follows the live member record and closes when the member
// leaves.
import { useState } from 'react';
import { conversationApi } from '../../core/api/endpoints/conversation';
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import { compareText, formatNumber, useI18n } from '../../core/i18n';
import { settingsStore, useSettingsStore } from '../../core/settings';
import { shellNavigation } from '../../core/shell/navigation';
import type { Person } from '../../core/shell/contacts';
import { conversationStore, toast, useFriendsStore, useServerStore } from '../../core/stores';
import { DEFAULT_ROLE_COLOR, type Member, type Server } from '../../core/types';
import {
  assignableRoles,
  canBanMember,
  canEditMemberRoles,
  canKickMember,
  canServerMuteMember,
  canTimeoutMember,
  hasServerPermission,
  memberShownName,
} from '../permissions';
import { MenuItem, PopupMenu, SubmenuItem } from '../serverList/PopupMenu';
import { useMemberContext } from './memberContext';
import { clearMemberTimeout, toggleMemberRole, toggleServerMute } from './memberActions';
import { memberMenuStore, useMemberMenuStore, type MemberMenuRequest } from './memberStores';
import { isTimeoutActive } from './timeoutRequest';

const NO_SERVERS: Server[] = [];

function personOf(member: Member): Person {
  return {
    userId: member.userId,
    username: member.username,
    displayName: memberShownName(member),
    avatarUrl: member.avatarUrl ?? null,
    status: member.status,
  };
}

/** Servers (other than this one) where the user may invite and whose loaded members lack the target. */
export function inviteTargetServers(
  servers: readonly Server[],
  members: Readonly<Record<string, Member[] | undefined>>,
  currentServerId: string,
  userId: string | null,
  targetUserId: string,
): Server[] {
  return servers
    .filter((server) => server.id !== currentServerId)
    .filter((server) => hasServerPermission(server, 'CreateInvites', userId))
    .filter((server) => {
      const held = members[server.id];
      return !!held && !held.some((member) => member.userId === targetUserId);
    })
    .sort((a, b) => compareText(a.name, b.name));
}

/** Reads the volume a slider reports; anything that is not a number is the default 100. */
export function volumeOf(value: unknown): number {
  const number = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(number)) return 100;
  return Math.min(200, Math.max(0, Math.round(number)));
}

export function MemberActionsMenuHost() {
  const menu = useMemberMenuStore((state) => state.menu);
  if (!menu) return null;
  return (
    <MemberActionsMenu key={`${menu.serverId}:${menu.userId}:${menu.x}:${menu.y}`} menu={menu} />
  );
}

function MemberActionsMenu({ menu }: { menu: MemberMenuRequest }) {
  const { t, locale } = useI18n();
  const { server, roles, userId, ownMember, target } = useMemberContext(menu.serverId, menu.userId);
  const servers = useServerStore((state) => state.servers ?? NO_SERVERS);
  const loadedMembers = useServerStore((state) => state.members);
  const blocked = useFriendsStore((state) =>
    state.blockedUsers.some((entry) => entry.userId === menu.userId),
  );
  const muted = useSettingsStore(
    (state) => state.localMutedUsersByServer[menu.serverId]?.includes(menu.userId) ?? false,
  );
  const volume = useSettingsStore(
    (state) => state.memberVolumesByServer[menu.serverId]?.[menu.userId] ?? 100,
  );
  const [rolesOpen, setRolesOpen] = useState(false);
  const [invitesOpen, setInvitesOpen] = useState(false);
  const [savingRole, setSavingRole] = useState<string | null>(null);
  const [savingMute, setSavingMute] = useState(false);
  const [inviting, setInviting] = useState(false);
  const [opening, setOpening] = useState(false);
  const [blocking, setBlocking] = useState(false);
  const close = () => memberMenuStore.getState().closeMenu();

  if (!target || !server) {
    // The member left (or was never known): nothing to act on.
    queueMicrotask(close);
    return null;
  }
  const name = memberShownName(target);
  const isSelf = target.userId === userId;
  const isOther = !isSelf && !target.isBot;
  const assignable = assignableRoles(server, userId, ownMember, roles, locale);
  const showRoles =
    assignable.length > 0 && canEditMemberRoles(server, userId, ownMember, target, roles);
  const inviteServers = isOther
    ? inviteTargetServers(servers, loadedMembers, menu.serverId, userId, target.userId)
    : [];
  const canTimeout = canTimeoutMember(server, userId, ownMember, target, roles);
  const canMute = canServerMuteMember(server, userId, ownMember, target, roles);
  const canBan = canBanMember(server, userId, ownMember, target, roles);
  const canKick = canKickMember(server, userId, ownMember, target, roles);
  const timedOut = isTimeoutActive(target.timedOutUntil);
  const upper = showRoles || inviteServers.length > 0 || isOther;
  const moderation = canTimeout || canMute || canBan || canKick;
  const fromList = menu.source === 'member-list';

  if (fromList && !upper && !moderation && isSelf) {
    queueMicrotask(close);
    return null;
  }

  const invite = async (destination: Server) => {
    if (inviting) return;
    setInviting(true);
    const serverName = destination.name;
    try {
      const members = await shellNavigation.fullMemberList(destination.id);
      if (members.some((member) => member.userId === target.userId)) {
        toast.info(
          fromList
            ? t('app.page.inviteMemberAlreadyThere', { member: name, server: serverName })
            : t('moderation.toast.inviteAlreadyMember', { name, server: serverName }),
        );
        return;
      }
      const result = await serverApi.sendDirectInvite(destination.id, target.userId);
      if (result.conversationId) {
        const summary = await conversationApi
          .getConversation(result.conversationId)
          .catch(() => null);
        if (summary) conversationStore.getState().upsertConversationSummary(summary);
      }
      toast.success(
        fromList
          ? t('app.page.serverInviteSent', { member: name, server: serverName })
          : t('moderation.toast.inviteSent', { name, server: serverName }),
      );
      close();
    } catch (error) {
      toast.error(getApiErrorText(error, 'social.serverInviteSendFailed'));
    } finally {
      setInviting(false);
    }
  };

  const message = () => {
    setOpening(true);
    shellNavigation.openDirectMessage(personOf(target));
    close();
  };

  const toggleBlock = async () => {
    setBlocking(true);
    try {
      await shellNavigation.setBlocked(personOf(target), !blocked);
      close();
    } catch {
      // The navigation already reported the failure.
    } finally {
      setBlocking(false);
    }
  };

  const toggleLocalMute = () => {
    settingsStore.getState().setMemberLocallyMuted(menu.serverId, target.userId, !muted);
    toast.info(
      t(muted ? 'moderation.toast.localMuteDisabled' : 'moderation.toast.localMuteEnabled', {
        name,
      }),
    );
  };

  const openDialog = (kind: 'kick' | 'timeout' | 'ban') =>
    memberMenuStore
      .getState()
      .openDialog({ kind, serverId: menu.serverId, userId: target.userId, source: menu.source });

  return (
    <PopupMenu
      position={{ left: menu.x, top: menu.y }}
      onClose={close}
      closeOnScroll
      className="member-actions-menu"
      label={name}
    >
      {showRoles && (
        <SubmenuItem
          label={t('moderation.menu.manageRoles')}
          open={rolesOpen}
          onToggle={() => {
            setRolesOpen((open) => !open);
            setInvitesOpen(false);
          }}
          submenuClassName="member-roles-submenu"
        >
          <div className="popup-menu-section">
            <strong>{name}</strong>
            <span className="popup-menu-hint">{t('moderation.menu.rolesHelp')}</span>
          </div>
          {assignable.map((role) => {
            const held = target.roleIds.includes(role.id);
            const colour = role.colorHex || DEFAULT_ROLE_COLOR;
            return (
              <button
                key={role.id}
                type="button"
                role="menuitemcheckbox"
                aria-checked={held}
                className="popup-menu-item member-role-toggle"
                disabled={savingRole !== null}
                onClick={() => {
                  setSavingRole(role.id);
                  void toggleMemberRole(menu.serverId, target, role.id).finally(() =>
                    setSavingRole(null),
                  );
                }}
              >
                <span className="popup-menu-check">
                  {savingRole === role.id ? '…' : held ? '✓' : ''}
                </span>
                <span className="member-role-swatch" style={{ background: colour }} />
                <span className="popup-menu-label" style={{ color: role.colorHex || undefined }}>
                  {role.name}
                </span>
                {held && (
                  <span className="popup-menu-meta">{t('moderation.menu.roleEnabled')}</span>
                )}
              </button>
            );
          })}
        </SubmenuItem>
      )}
      {inviteServers.length > 0 && (
        <SubmenuItem
          label={t('moderation.menu.inviteToServer')}
          open={invitesOpen}
          onToggle={() => {
            setInvitesOpen((open) => !open);
            setRolesOpen(false);
          }}
        >
          <div className="popup-menu-section">
            <span className="popup-menu-hint">{t('moderation.menu.inviteHelp')}</span>
          </div>
          {inviteServers.map((entry) => (
            <MenuItem
              key={entry.id}
              label={entry.name}
              disabled={inviting}
              onSelect={() => void invite(entry)}
            >
              <span className="popup-menu-meta">
                {formatNumber(entry.memberCount, undefined, locale)}
              </span>
            </MenuItem>
          ))}
        </SubmenuItem>
      )}
      {isOther && (
        <MenuItem
          label={opening ? t('moderation.menu.messageOpening') : t('moderation.menu.message')}
          disabled={opening}
          onSelect={message}
        />
      )}
      {isOther && (
        <MenuItem
          label={
            blocked
              ? blocking
                ? t('moderation.menu.unblocking')
                : t('moderation.menu.unblock')
              : blocking
                ? t('moderation.menu.blocking')
                : t('moderation.menu.block')
          }
          disabled={blocking}
          onSelect={() => void toggleBlock()}
        />
      )}
      {upper && !isSelf && <div className="popup-menu-separator" role="separator" />}
      {!isSelf && (
        <>
          <label className="popup-menu-slider member-volume">
            <span>{t('moderation.audio.volume')}</span>
            <input
              type="range"
              min={0}
              max={200}
              step={1}
              aria-label={t('moderation.audio.volumeAria')}
              value={volume}
              onChange={(event) =>
                settingsStore
                  .getState()
                  .setMemberVolume(
                    menu.serverId,
                    target.userId,
                    volumeOf(event.target.valueAsNumber),
                  )
              }
            />
            <span className="popup-menu-meta">{volume}%</span>
          </label>
          <MenuItem label={t('moderation.audio.localMute')} onSelect={toggleLocalMute}>
            <span className="popup-menu-check">{muted ? '✓' : ''}</span>
          </MenuItem>
        </>
      )}
      {moderation && <div className="popup-menu-separator" role="separator" />}
      {canTimeout && (
        <MenuItem
          label={timedOut ? t('moderation.menu.timeoutClear') : t('moderation.menu.timeoutApply')}
          onSelect={() => {
            if (timedOut) {
              close();
              void clearMemberTimeout(menu.serverId, target);
            } else openDialog('timeout');
          }}
        >
          {timedOut && <span className="popup-menu-check">✓</span>}
        </MenuItem>
      )}
      {canMute && (
        <MenuItem
          label={t('moderation.menu.serverMute')}
          disabled={savingMute}
          onSelect={() => {
            setSavingMute(true);
            void toggleServerMute(menu.serverId, target).finally(() => setSavingMute(false));
          }}
        >
          <span className="popup-menu-check">{savingMute ? '…' : target.isMuted ? '✓' : ''}</span>
        </MenuItem>
      )}
      {canBan && (
        <MenuItem label={t('moderation.menu.ban')} danger onSelect={() => openDialog('ban')} />
      )}
      {canKick && (
        <MenuItem label={t('moderation.menu.kick')} danger onSelect={() => openDialog('kick')} />
      )}
    </PopupMenu>
  );
}
