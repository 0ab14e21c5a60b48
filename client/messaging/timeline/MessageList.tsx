// The scrolling list of one text channel's messages. Only the rows near the
// view are in the document: row heights are measured as rows are drawn (and
// estimated before that), and the view is held on the row at its top whenever
// rows change above it, so paging backwards and late-loading images never
// move what the user is reading.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session';
import {
  channelMessageStore,
  readStateStore,
  useChannelMessageStore,
  useReadStateStore,
  useServerStore,
} from '../../core/stores';
import type { ChannelMessage, JumpTarget } from '../../core/types';
import { nextFrame, scrollElementTo } from './frames';
import { MessageRow } from './MessageRow';
import { ReadMarkerReporter } from './readMarker';
import { RowHeights, type RowRange, type ScrollAnchor } from './rowHeights';
import {
  defaultTimelineApi,
  loadOlder,
  openChannel,
  scrollModeFor,
  type ScrollMode,
  type TimelineApi,
} from './timelineLoader';
import {
  HIGHLIGHT_MS,
  LOAD_OLDER_THRESHOLD_PX,
  followsNewMessages,
  isAtBottom,
  rowFlags,
  type UnreadContext,
} from './timelineRules';

export interface MessageListProps {
  channelId: string;
  canManageMessages: boolean;
  canReact: boolean;
  canManageReactions: boolean;
  channelServerId: string | null;
  onPinsChanged: () => void;
  /** The history and read-state calls; `messageApi` unless given. */
  api?: TimelineApi;
}

const NO_MESSAGES: ChannelMessage[] = [];
/** Rows drawn beyond each edge of the view, in pixels. */
const OVERSCAN_PX = 800;
const HEADER_ROW_ESTIMATE = 76;
const CONTINUATION_ROW_ESTIMATE = 30;
/** Frames to wait for a jumped-to row to be drawn before giving up on scrolling to it. */
const FIND_ROW_ATTEMPTS = 6;

// Measured heights of recently shown channels, so switching back draws at once.
const heightCaches = new Map<string, RowHeights>();
const HEIGHT_CACHE_LIMIT = 8;

function heightsFor(channelId: string): RowHeights {
  let heights = heightCaches.get(channelId);
  if (heights) heightCaches.delete(channelId);
  else heights = new RowHeights();
  heightCaches.set(channelId, heights);
  while (heightCaches.size > HEIGHT_CACHE_LIMIT) {
    const oldest = heightCaches.keys().next().value;
    if (oldest === undefined) break;
    heightCaches.delete(oldest);
  }
  return heights;
}

// Row keys per message list, so a channel shown again reuses its geometry as is.
const keyCache = new WeakMap<readonly ChannelMessage[], readonly string[]>();

function keysOf(messages: readonly ChannelMessage[]): readonly string[] {
  let keys = keyCache.get(messages);
  if (!keys) {
    keys = messages.map((message) => message.id);
    keyCache.set(messages, keys);
  }
  return keys;
}

function sameRange(a: RowRange, b: RowRange): boolean {
  return a.start === b.start && a.end === b.end;
}

function findRow(container: HTMLElement, messageId: string): HTMLElement | null {
  for (const row of container.querySelectorAll<HTMLElement>('[data-message-id]')) {
    if (row.dataset.messageId === messageId) return row;
  }
  return null;
}

export function MessageList({
  channelId,
  canManageMessages,
  canReact,
  canManageReactions,
  channelServerId,
  onPinsChanged,
  api = defaultTimelineApi,
}: MessageListProps) {
  const { t } = useI18n();
  const messages = useChannelMessageStore((state) => state.messages[channelId] ?? NO_MESSAGES);
  const hasMore = useChannelMessageStore((state) => state.hasMore[channelId] ?? false);
  const loading = useChannelMessageStore((state) => state.loading[channelId] ?? false);
  const highlightedMessageId = useChannelMessageStore((state) => state.highlightedMessageId);
  const jumpLoading = useChannelMessageStore((state) => state.jumpLoading);
  const pendingJumpTarget = useChannelMessageStore((state) => state.pendingJumpTarget);
  const firstUnreadAt = useReadStateStore((state) => state.firstUnreadAt[channelId] ?? null);
  const firstUnreadMessageId = useReadStateStore(
    (state) => state.firstUnreadMessageId[channelId] ?? null,
  );
  const currentUserId = useAuthStore((state) => state.user?.id ?? null);
  const joinedAt = useServerStore((state) => {
    const serverId = state.activeServerId;
    if (!serverId || !currentUserId) return null;
    return state.members[serverId]?.find((m) => m.userId === currentUserId)?.joinedAt ?? null;
  });

  const scrollRef = useRef<HTMLDivElement>(null);
  const rowsRef = useRef<HTMLDivElement>(null);
  const heights = useMemo(() => heightsFor(channelId), [channelId]);
  const keys = keysOf(messages);
  // Before a row is drawn its height is guessed from whether it starts a
  // group; the author check alone keeps this cheap on long lists.
  heights.setKeys(keys, (index) =>
    index === 0 || messages[index - 1].authorId !== messages[index].authorId
      ? HEADER_ROW_ESTIMATE
      : CONTINUATION_ROW_ESTIMATE,
  );

  const [range, setRange] = useState<RowRange>({ start: 0, end: 0 });
  const [, setLayoutVersion] = useState(0);
  const modeRef = useRef<ScrollMode>('normal');
  const atBottomRef = useRef(false);
  // Set while the view is meant to stay glued to the newest message.
  const followBottomRef = useRef(false);
  const anchorRef = useRef<ScrollAnchor | null>(null);
  const reporterRef = useRef<ReadMarkerReporter | null>(null);
  const highlightTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The jump target the opening load of this channel took care of.
  const openingJumpRef = useRef<JumpTarget | null>(null);

  const rowsTop = () => rowsRef.current?.offsetTop ?? 0;

  const updateRange = useCallback(() => {
    const element = scrollRef.current;
    if (!element) return;
    const top = element.scrollTop - (rowsRef.current?.offsetTop ?? 0);
    const next = heights.range(top, element.clientHeight, OVERSCAN_PX);
    setRange((held) => (sameRange(held, next) ? held : next));
  }, [heights]);

  const captureAnchor = useCallback(() => {
    const element = scrollRef.current;
    if (!element) return;
    anchorRef.current = heights.anchorAt(element.scrollTop - (rowsRef.current?.offsetTop ?? 0));
  }, [heights]);

  const scrollToBottom = useCallback(
    (smooth: boolean) => {
      const element = scrollRef.current;
      if (!element) return;
      followBottomRef.current = true;
      scrollElementTo(element, element.scrollHeight, smooth);
      // Draw the rows that came into view now rather than on the scroll event.
      if (!smooth) updateRange();
    },
    [updateRange],
  );

  const measure = useCallback(() => {
    const element = scrollRef.current;
    if (!element) return;
    const atBottom = isAtBottom(element);
    atBottomRef.current = atBottom;
    readStateStore.getState().setViewportState(channelId, atBottom);
    if (atBottom) {
      const held = channelMessageStore.getState().messages[channelId] ?? [];
      reporterRef.current?.report(held[held.length - 1]?.id ?? null);
    }
  }, [channelId]);

  // Opening the channel.
  useEffect(() => {
    const mode = scrollModeFor(channelId);
    modeRef.current = mode;
    atBottomRef.current = false;
    followBottomRef.current = false;
    anchorRef.current = null;
    const reporter = new ReadMarkerReporter(
      channelId,
      readStateStore.getState().lastReadMessageId[channelId] ?? null,
      {
        update: api.updateReadState,
        applySnapshot: (readState) => readStateStore.getState().applySnapshot(readState),
        current: () => {
          const held = channelMessageStore.getState().messages[channelId] ?? [];
          return {
            atBottom: atBottomRef.current,
            lastMessageId: held[held.length - 1]?.id ?? null,
          };
        },
      },
    );
    reporterRef.current = reporter;
    openingJumpRef.current =
      mode === 'jump' ? channelMessageStore.getState().pendingJumpTarget : null;
    void openChannel(channelId, mode, api);
    return () => {
      reporter.close();
      if (reporterRef.current === reporter) reporterRef.current = null;
      readStateStore.getState().setViewportState(null, false);
    };
  }, [channelId, api]);

  // A channel that opens, or a list that fills, starts at the newest message.
  const hasMessages = messages.length > 0;
  useEffect(() => {
    let cancel: (() => void) | undefined;
    if (modeRef.current === 'normal') {
      cancel = nextFrame(() => {
        // A jump that landed meanwhile owns the scroll position.
        if (channelMessageStore.getState().highlightedMessageId) return;
        scrollToBottom(false);
      });
    }
    modeRef.current = 'normal';
    return cancel;
  }, [channelId, hasMessages, scrollToBottom]);

  // New messages carry a view that sat at the bottom along.
  useEffect(() => {
    if (!followsNewMessages(atBottomRef.current, highlightedMessageId)) return;
    return nextFrame(() => scrollToBottom(true));
  }, [messages.length, highlightedMessageId, scrollToBottom]);

  // The at-bottom flag and the read position.
  useEffect(() => {
    if (messages.length === 0) {
      if (!loading) {
        atBottomRef.current = true;
        readStateStore.getState().setViewportState(channelId, true);
      }
      return;
    }
    return nextFrame(measure);
  }, [messages.length, highlightedMessageId, channelId, loading, measure]);

  // A jump: draw the target's row, centre it, highlight it for a while.
  const highlightPresent =
    highlightedMessageId !== null && heights.indexOf(highlightedMessageId) >= 0;
  useEffect(() => {
    if (!highlightedMessageId || !highlightPresent) return;
    followBottomRef.current = false;
    const element = scrollRef.current;
    const index = heights.indexOf(highlightedMessageId);
    if (element && index >= 0) {
      element.scrollTop = rowsTop() + heights.centredScrollTop(index, element.clientHeight);
      captureAnchor();
      updateRange();
    }
    let cancel = () => {};
    const attempt = (left: number) => {
      cancel = nextFrame(() => {
        const container = scrollRef.current;
        const row = container ? findRow(container, highlightedMessageId) : null;
        if (!row && left > 1) return attempt(left - 1);
        followBottomRef.current = false;
        if (row && typeof row.scrollIntoView === 'function') {
          row.scrollIntoView({ block: 'center', behavior: 'smooth' });
        }
        channelMessageStore.getState().setJumpLoading(false);
        if (highlightTimerRef.current) clearTimeout(highlightTimerRef.current);
        highlightTimerRef.current = setTimeout(() => {
          highlightTimerRef.current = null;
          channelMessageStore.getState().setHighlightedMessageId(null);
        }, HIGHLIGHT_MS);
      });
    };
    attempt(FIND_ROW_ATTEMPTS);
    return () => cancel();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs per highlight, not per scroll
  }, [highlightedMessageId, highlightPresent]);

  useEffect(() => {
    if (!highlightedMessageId && jumpLoading) channelMessageStore.getState().setJumpLoading(false);
  }, [highlightedMessageId, jumpLoading]);

  // A jump asked for inside the channel on screen (a reply reference, a search
  // hit): a loaded target is highlighted where it is, any other is fetched
  // with its context as when the channel opens on a jump.
  useEffect(() => {
    if (!pendingJumpTarget || pendingJumpTarget.channelId !== channelId) return;
    if (openingJumpRef.current === pendingJumpTarget) return;
    openingJumpRef.current = pendingJumpTarget;
    const store = channelMessageStore.getState();
    const held = store.messages[channelId] ?? [];
    if (held.some((entry) => entry.id === pendingJumpTarget.messageId)) {
      store.clearPendingJumpTarget();
      store.setHighlightedMessageId(pendingJumpTarget.messageId);
      return;
    }
    void openChannel(channelId, 'jump', api);
  }, [pendingJumpTarget, channelId, api]);

  useEffect(
    () => () => {
      if (highlightTimerRef.current) clearTimeout(highlightTimerRef.current);
    },
    [],
  );

  // Rows whose height changes after drawing (images, fonts) and a view that resizes.
  const observerRef = useRef<ResizeObserver | null>(null);
  useEffect(() => {
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        const target = entry.target as HTMLElement;
        const key = target.dataset.rowKey;
        if (key && heights.setHeight(key, target.offsetHeight)) changed = true;
      }
      if (changed) setLayoutVersion((version) => version + 1);
      else updateRange();
    });
    observerRef.current = observer;
    if (scrollRef.current) observer.observe(scrollRef.current);
    return () => {
      observer.disconnect();
      observerRef.current = null;
    };
  }, [heights, updateRange]);
  const observeRow = useCallback((node: HTMLDivElement | null) => {
    if (!node) return;
    observerRef.current?.observe(node);
    return () => observerRef.current?.unobserve(node);
  }, []);

  // After every render: take the drawn rows' heights, then hold the view on
  // the newest message or on the row at its top, and widen the drawn window.
  // It settles: a second pass finds every drawn row measured already.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- runs after every render on purpose
  useLayoutEffect(() => {
    const element = scrollRef.current;
    const rows = rowsRef.current;
    if (!element || !rows) return;
    let changed = false;
    for (const row of rows.querySelectorAll<HTMLElement>('[data-row-key]')) {
      if (heights.setHeight(row.dataset.rowKey ?? '', row.offsetHeight)) changed = true;
    }
    if (changed) {
      // Draw the new sizes first; this effect runs again before paint.
      setLayoutVersion((version) => version + 1);
      return;
    }
    if (followBottomRef.current) {
      const bottom = element.scrollHeight - element.clientHeight;
      if (Math.abs(element.scrollTop - bottom) >= 1) element.scrollTop = element.scrollHeight;
    } else if (anchorRef.current) {
      const top = heights.scrollTopFor(anchorRef.current);
      if (top !== null && Math.abs(top + rows.offsetTop - element.scrollTop) >= 1) {
        element.scrollTop = top + rows.offsetTop;
      }
    }
    updateRange();
  });

  const onScroll = () => {
    const element = scrollRef.current;
    if (!element) return;
    captureAnchor();
    updateRange();
    measure();
    if (element.scrollTop < LOAD_OLDER_THRESHOLD_PX) void loadOlder(channelId, api);
  };
  // Only the user's own scrolling lets go of the newest message.
  const releaseBottom = () => {
    followBottomRef.current = false;
  };

  const unreadContext: UnreadContext = {
    currentUserId,
    joinedAt,
    firstUnreadMessageId,
    firstUnreadAt,
  };
  const count = messages.length;
  const start = Math.min(range.start, count);
  const end = Math.min(Math.max(range.end, start), count);
  const items = [];
  for (let index = start; index < end; index += 1) {
    const message = messages[index];
    const flags = rowFlags(messages, index, unreadContext);
    items.push(
      <div
        key={message.id}
        className="message-list-item"
        data-row-key={message.id}
        ref={observeRow}
      >
        {flags.dividerBefore ? (
          <div className="unread-divider" role="separator">
            <span>{t('chat.unreadDivider')}</span>
          </div>
        ) : null}
        <MessageRow
          message={message}
          channelId={channelId}
          serverId={channelServerId}
          canManageMessages={canManageMessages}
          canReact={canReact}
          canManageReactions={canManageReactions}
          onPinsChanged={onPinsChanged}
          hasHeader={flags.hasHeader}
          isOwn={message.authorId === currentUserId}
          highlighted={message.id === highlightedMessageId}
          unreadRecent={flags.unreadRecent}
        />
      </div>,
    );
  }

  return (
    <div
      className="message-list"
      ref={scrollRef}
      onScroll={onScroll}
      onWheel={releaseBottom}
      onTouchStart={releaseBottom}
      onKeyDown={releaseBottom}
      onMouseDown={releaseBottom}
    >
      {loading ? (
        <div className="message-list-top">
          <span className="message-list-chip">{t('common.loading')}</span>
        </div>
      ) : hasMore ? (
        <div className="message-list-top">
          <button
            type="button"
            className="message-list-load-more"
            onClick={() => void loadOlder(channelId, api)}
          >
            {t('common.loadMore')}
          </button>
        </div>
      ) : null}
      {count === 0 && !loading ? (
        <div className="message-list-empty">
          <span className="message-list-empty-kicker">{t('chat.empty.kicker')}</span>
          <h2 className="message-list-empty-title">{t('chat.empty.title')}</h2>
          <p className="message-list-empty-body">{t('chat.empty.body')}</p>
        </div>
      ) : null}
      <div className="message-list-rows" ref={rowsRef} style={{ height: heights.total() }}>
        <div
          className="message-list-window"
          style={{ transform: `translateY(${heights.offsetOf(start)}px)` }}
        >
          {items}
        </div>
      </div>
    </div>
  );
}
