// One member of the member list: avatar, presence, name in the top role's
// colour, the bot badge and a status line.
import { memo, type KeyboardEvent, type MouseEvent } from 'react';
import { useI18n } from '../../core/i18n';
import { presenceDisplay, type Member, type Presence, type Role } from '../../core/types';
import { anchorRectOf } from '../../messaging/content/contentActions';
import { memberNameColor, memberShownName } from '../permissions';
import { memberMenuStore, memberPopoutStore } from './memberStores';

export interface MemberRowProps {
  serverId: string;
  member: Member;
  roles: Role[];
  /** Set for the user's own row: the presence derived from the realtime status. */
  ownPresence: Presence | null;
  locallyMuted: boolean;
  top: number;
}

function MemberRowView({
  serverId,
  member,
  roles,
  ownPresence,
  locallyMuted,
  top,
}: MemberRowProps) {
  const { t, locale } = useI18n();
  const name = memberShownName(member);
  const presence = presenceDisplay(ownPresence ?? member.status);
  const colour = memberNameColor(member, roles, locale);
  const status = member.isMuted
    ? t('members.status.serverMuted')
    : locallyMuted
      ? t('members.status.localMuted')
      : t(presence.key);

  const open = (element: HTMLElement) =>
    memberPopoutStore.getState().openPopout({
      serverId,
      userId: member.userId,
      anchorRect: anchorRectOf(element),
      source: 'member-list',
    });
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    open(event.currentTarget);
  };
  const onMenu = (event: MouseEvent<HTMLDivElement>) => {
    event.preventDefault();
    memberMenuStore.getState().openMenu({
      serverId,
      userId: member.userId,
      x: event.clientX,
      y: event.clientY,
      source: 'member-list',
    });
  };

  return (
    <div
      className="member-row"
      role="button"
      tabIndex={0}
      data-user-id={member.userId}
      style={{ transform: `translateY(${top}px)` }}
      onClick={(event) => open(event.currentTarget)}
      onKeyDown={onKey}
      onContextMenu={onMenu}
    >
      <span className="member-avatar">
        {member.avatarUrl ? (
          <img src={member.avatarUrl} alt="" loading="lazy" />
        ) : (
          <span>{Array.from(name)[0]?.toUpperCase()}</span>
        )}
        <span
          className="member-presence-dot"
          style={{ background: presence.color }}
          title={t(presence.key)}
        />
      </span>
      <span className="member-row-text">
        <span className="member-row-name" style={colour ? { color: colour } : undefined}>
          {name}
          {member.isBot && <span className="member-bot-badge">{t('common.botBadge')}</span>}
        </span>
        <span className="member-row-status">{status}</span>
      </span>
    </div>
  );
}

export const MemberRow = memo(MemberRowView);
