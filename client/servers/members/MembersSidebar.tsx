// The member list beside the channel view. It renders the grouped directory
// progressively (the first 120, then 80 more whenever the end comes near),
// fetches the next directory page once everything held is rendered, and
// draws only the rows inside the visible window so thousands of members
// scroll smoothly.
import '@assets/styles/members.css';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { formatNumber, useI18n } from '../../core/i18n';
import type { MembersSidebarProps } from '../../core/shell/regions';
import { useAuthStore } from '../../core/session';
import { useSettingsStore } from '../../core/settings';
import { useServerStore } from '../../core/stores';
import type { Member, Role } from '../../core/types';
import {
  FIRST_RENDER_COUNT,
  clampRenderCount,
  flattenGroups,
  groupMembers,
  grownRenderCount,
  type MemberListItem,
} from './grouping';
import { MemberRow } from './MemberRow';
import { useOwnPresence } from './presence';

const HEADER_HEIGHT = 34;
const ROW_HEIGHT = 46;
const OVERSCAN_PX = 400;
const NEAR_END_PX = 240;
const FILL_SLACK_PX = 48;

const NO_MEMBERS: Member[] = [];
const NO_ROLES: Role[] = [];
const NO_MUTED: string[] = [];

interface Layout {
  offsets: number[];
  total: number;
}

function layoutOf(items: readonly MemberListItem[]): Layout {
  const offsets: number[] = [];
  let total = 0;
  for (const item of items) {
    offsets.push(total);
    total += item.kind === 'header' ? HEADER_HEIGHT : ROW_HEIGHT;
  }
  return { offsets, total };
}

/** Index of the first item whose bottom lies below `y` (binary search over the offsets). */
function firstBelow(offsets: readonly number[], y: number): number {
  let low = 0;
  let high = offsets.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (offsets[mid] <= y) low = mid;
    else high = mid - 1;
  }
  return Math.max(0, low);
}

export function MembersSidebar(props: MembersSidebarProps) {
  // A fresh list (and render count) per server.
  return <MemberList key={props.serverId} {...props} />;
}

function MemberList({ serverId, onLoadMore }: MembersSidebarProps) {
  const { t, locale } = useI18n();
  const directory = useServerStore((state) => state.memberDirectory[serverId] ?? NO_MEMBERS);
  const directoryState = useServerStore((state) => state.memberDirectoryState[serverId]);
  const roles = useServerStore((state) => state.roles[serverId] ?? NO_ROLES);
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const ownPresence = useOwnPresence();
  const muted = useSettingsStore((state) => state.localMutedUsersByServer[serverId] ?? NO_MUTED);
  const [wanted, setWanted] = useState(FIRST_RENDER_COUNT);
  const [view, setView] = useState({ top: 0, height: 0 });
  const scroller = useRef<HTMLDivElement>(null);

  const groups = useMemo(() => groupMembers(directory, roles, locale), [directory, roles, locale]);
  const total = directory.length;
  const rendered = clampRenderCount(wanted, total);
  const items = useMemo(() => flattenGroups(groups, rendered), [groups, rendered]);
  const layout = useMemo(() => layoutOf(items), [items]);
  const loading = directoryState?.loading ?? false;
  const nextCursor = directoryState?.nextCursor ?? null;
  const complete = nextCursor === null && !loading;
  const mutedSet = useMemo(() => new Set(muted), [muted]);

  const grow = () => {
    // Growing from the clamped count makes the wanted number follow a shrunk list.
    if (rendered < total) setWanted(grownRenderCount(rendered, total));
    else if (nextCursor && !loading) onLoadMore();
  };
  const growRef = useRef(grow);
  // Declared before the measuring effect so the measurement sees this render's growth step.
  useLayoutEffect(() => {
    growRef.current = grow;
  });

  const measure = () => {
    const element = scroller.current;
    if (!element) return;
    setView((held) =>
      held.top === element.scrollTop && held.height === element.clientHeight
        ? held
        : { top: element.scrollTop, height: element.clientHeight },
    );
    const contentHeight = element.scrollHeight;
    const nearEnd = element.scrollTop + element.clientHeight >= contentHeight - NEAR_END_PX;
    const unfilled = contentHeight <= element.clientHeight + FILL_SLACK_PX;
    if (nearEnd || unfilled) growRef.current();
  };

  // After every change of what is rendered, grow again while the panel is not filled.
  useLayoutEffect(measure, [layout.total, nextCursor, loading]);
  useEffect(() => {
    const element = scroller.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measure());
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  if (total === 0) {
    return (
      <div className="shell-placeholder member-list-empty">
        <span className="shell-placeholder-mark">NS</span>
        <strong className="shell-placeholder-title">{t('members.placeholder.title')}</strong>
        <p className="shell-placeholder-body">{t('members.placeholder.body')}</p>
      </div>
    );
  }

  const start = firstBelow(layout.offsets, view.top - OVERSCAN_PX);
  const end = firstBelow(layout.offsets, view.top + view.height + OVERSCAN_PX);
  const visible = items.slice(start, end + 1);

  return (
    <div
      ref={scroller}
      className="member-list"
      role="list"
      aria-label={t('members.group.online')}
      onScroll={measure}
    >
      <div className="member-list-canvas" style={{ height: layout.total }}>
        {visible.map((item, index) => {
          const top = layout.offsets[start + index];
          if (item.kind === 'header') {
            const title = item.group.roleName ?? t(`members.group.${item.group.key}`);
            return (
              <div
                key={item.key}
                className="member-group-title"
                style={{ transform: `translateY(${top}px)` }}
              >
                {complete
                  ? `${title} — ${formatNumber(item.group.members.length, undefined, locale)}`
                  : title}
              </div>
            );
          }
          return (
            <MemberRow
              key={item.key}
              serverId={serverId}
              member={item.member}
              roles={roles}
              ownPresence={item.member.userId === userId ? ownPresence : null}
              locallyMuted={mutedSet.has(item.member.userId)}
              top={top}
            />
          );
        })}
      </div>
      <div className="member-list-footer">
        {rendered < total ? (
          <button type="button" className="shell-button is-ghost" onClick={grow}>
            {t('members.loadMore.render')}
          </button>
        ) : loading ? (
          <span className="member-list-loading">{t('common.loading')}</span>
        ) : nextCursor ? (
          <button type="button" className="shell-button is-ghost" onClick={onLoadMore}>
            {t('members.loadMore.fetch')}
          </button>
        ) : null}
      </div>
    </div>
  );
}
