import { useI18n } from '../../../core/i18n';
import { useSettingsStore } from '../../../core/settings/settingsStore';
import type {
  Channel,
  CurrentUser,
  Member,
  Role,
  Server,
  VoiceParticipant,
} from '../../../core/types';
import { canMoveMember, hasServerPermission, memberShownName } from '../../permissions';
import { nameInitial } from '../../serverList/labels';
import { serverViewServices, type ServerVoiceView } from '../../serverList/services';
import { isClickSuppressed, pressMember } from './dragController';
import { moveVoiceMember } from './layoutActions';
import { pendingMoveKey, useSidebarStore } from './sidebarStore';

const NO_MUTED: string[] = [];

/** The session's participants for its own channel, else the service's list. */
export function voiceMembersOf(channelId: string, view: ServerVoiceView): VoiceParticipant[] {
  if (view.sessionChannelId === channelId) return view.participants;
  return view.channelParticipants[channelId] ?? [];
}

export interface VoiceMemberContext {
  server: Server;
  user: CurrentUser | null;
  members: Member[];
  roles: Role[];
  view: ServerVoiceView;
  reordering: boolean;
  onMenu: (participant: VoiceParticipant, member: Member | null, x: number, y: number) => void;
}

function MicIcon({ tone, title }: { tone: 'danger' | 'muted'; title: string }) {
  return (
    <span className={`voice-member-icon is-${tone}`} title={title} aria-label={title} role="img">
      ⊘
    </span>
  );
}

export function VoiceMemberList({
  channel,
  context,
}: {
  channel: Channel;
  context: VoiceMemberContext;
}) {
  const { t } = useI18n();
  const { server, user, members, roles, view, reordering } = context;
  const list = voiceMembersOf(channel.id, view);
  const locallyMuted = useSettingsStore(
    (state) => state.localMutedUsersByServer[server.id] ?? NO_MUTED,
  );
  const pendingMoves = useSidebarStore((state) => state.pendingMoves);
  const memberDrag = useSidebarStore((state) => state.memberDrag);
  if (list.length === 0) return null;

  const inSession = view.sessionChannelId === channel.id;
  const userId = user?.id ?? null;
  const ownMember = members.find((entry) => entry.userId === userId) ?? null;
  const anyPending = Object.keys(pendingMoves).some((key) => key.startsWith(`${server.id}:`));

  return (
    <ul className="voice-member-list">
      {list.map((participant) => {
        const member = members.find((entry) => entry.userId === participant.userId) ?? null;
        const isSelf = participant.userId === userId;
        const name = member ? memberShownName(member) : participant.displayName;
        const avatar =
          participant.avatarUrl || member?.avatarUrl || (isSelf ? user?.avatarUrl : null) || null;
        const localMute = locallyMuted.includes(participant.userId);
        const speaking = inSession && participant.isSpeaking && !participant.isMuted && !localMute;
        const isBot = member?.isBot ?? false;
        const draggable =
          !isBot &&
          !reordering &&
          !anyPending &&
          hasServerPermission(server, 'MoveMembers', userId) &&
          canMoveMember(
            server,
            userId,
            ownMember,
            member ?? { userId: participant.userId, roleIds: [] },
            roles,
          );
        const pending = !!pendingMoves[pendingMoveKey(server.id, participant.userId)];
        const dragging = memberDrag?.active && memberDrag.userId === participant.userId;
        const open = (anchor: HTMLElement) => {
          if (member) {
            serverViewServices().openMemberPopout(
              server.id,
              participant.userId,
              anchor.getBoundingClientRect(),
            );
          }
        };
        return (
          <li
            key={participant.userId}
            className={[
              'voice-member',
              dragging ? 'is-dragging' : '',
              pending ? 'is-pending' : '',
              draggable ? 'is-draggable' : '',
            ]
              .filter(Boolean)
              .join(' ')}
            data-user-id={participant.userId}
            title={draggable ? t('channelSidebar.voice.dragToMove') : undefined}
            tabIndex={0}
            onPointerDown={(event) => {
              event.stopPropagation();
              if (!draggable) return;
              pressMember(
                {
                  serverId: server.id,
                  userId: participant.userId,
                  name,
                  sourceChannelId: channel.id,
                  onDrop: (moved, source, target) =>
                    void moveVoiceMember(server.id, moved, source, target),
                },
                event,
              );
            }}
            onClick={(event) => {
              event.stopPropagation();
              if (isClickSuppressed()) return;
              open(event.currentTarget);
            }}
            onKeyDown={(event) => {
              if (event.key === 'Enter' || event.key === ' ') {
                event.preventDefault();
                open(event.currentTarget);
              }
            }}
            onContextMenu={(event) => {
              event.preventDefault();
              event.stopPropagation();
              context.onMenu(participant, member, event.clientX, event.clientY);
            }}
          >
            {avatar ? (
              <img className="voice-member-avatar" src={avatar} alt="" draggable={false} />
            ) : (
              <span className="voice-member-avatar is-initial">{nameInitial(name)}</span>
            )}
            <span className={`voice-member-name${speaking ? ' is-speaking' : ''}`}>{name}</span>
            {isBot && <span className="voice-member-bot">{t('common.botBadge')}</span>}
            {inSession && participant.isScreenSharing && (
              <button
                type="button"
                className="voice-member-live"
                title={
                  view.viewedScreenShareUserId === participant.userId
                    ? t('channelSidebar.voice.streamClose')
                    : t('channelSidebar.voice.streamOpen')
                }
                onPointerDown={(event) => event.stopPropagation()}
                onClick={(event) => {
                  event.stopPropagation();
                  serverViewServices().voice.toggleScreenShare(participant.userId);
                }}
              >
                {t('channelSidebar.voice.liveBadge')}
              </button>
            )}
            {inSession && member?.isMuted && (
              <MicIcon tone="danger" title={t('channelSidebar.voice.serverMuted')} />
            )}
            {inSession && !member?.isMuted && participant.isMuted && (
              <MicIcon tone="muted" title={t('channelSidebar.voice.micOff')} />
            )}
            {inSession && isSelf && view.isDeafened && (
              <MicIcon tone="muted" title={t('channelSidebar.voice.selfDeafened')} />
            )}
            {!isSelf && localMute && (
              <MicIcon tone="muted" title={t('channelSidebar.voice.localMutedTitle')} />
            )}
          </li>
        );
      })}
    </ul>
  );
}
