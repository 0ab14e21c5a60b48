// The rules of the message list that do not need a view: grouping, unread
// marking and the scroll thresholds. Row flags depend only on a message and
// its predecessor, so the list works them out for the rows it draws.
import type { ChannelMessage } from '../../core/types';

/** Messages asked for per history page. */
export const PAGE_SIZE = 50;
/** Scroll offset from the top below which older history is fetched. */
export const LOAD_OLDER_THRESHOLD_PX = 100;
/** Distance from the bottom below which the view counts as at the bottom. */
export const AT_BOTTOM_THRESHOLD_PX = 120;
/** Consecutive messages of one author within this time form one group. */
export const GROUP_WINDOW_MS = 300_000;
/** How long a jumped-to message stays highlighted. */
export const HIGHLIGHT_MS = 2600;

export type RowMessage = Pick<ChannelMessage, 'id' | 'authorId' | 'createdAt'>;

function instant(text: string | null | undefined): number | null {
  if (!text) return null;
  const value = Date.parse(text);
  return Number.isNaN(value) ? null : value;
}

/** Whether the message at `index` starts a group (and so shows its author). */
export function showsHeader(messages: readonly RowMessage[], index: number): boolean {
  if (index <= 0) return true;
  const previous = messages[index - 1];
  const current = messages[index];
  if (previous.authorId !== current.authorId) return true;
  const before = instant(previous.createdAt);
  const now = instant(current.createdAt);
  // A time that does not parse cannot prove the two belong together.
  if (before === null || now === null) return true;
  return now - before > GROUP_WINDOW_MS;
}

/** What decides whether a message counts as arrived since the user last read. */
export interface UnreadContext {
  currentUserId: string | null;
  /** The signed-in user's `joinedAt` in the active server, when known. */
  joinedAt: string | null;
  firstUnreadMessageId: string | null;
  firstUnreadAt: string | null;
}

export function isUnreadRecent(message: RowMessage, context: UnreadContext): boolean {
  if (message.authorId === context.currentUserId) return false;
  const created = instant(message.createdAt);
  if (created === null) return false;
  const joined = instant(context.joinedAt);
  if (joined !== null && created <= joined) return false;
  if (context.firstUnreadMessageId && message.id === context.firstUnreadMessageId) return true;
  const firstUnread = instant(context.firstUnreadAt);
  return firstUnread !== null && created > firstUnread;
}

export interface RowFlags {
  hasHeader: boolean;
  unreadRecent: boolean;
  /** The "New" line stands before this row. */
  dividerBefore: boolean;
}

export function rowFlags(
  messages: readonly RowMessage[],
  index: number,
  context: UnreadContext,
): RowFlags {
  const unreadRecent = isUnreadRecent(messages[index], context);
  const previousUnread = index > 0 && isUnreadRecent(messages[index - 1], context);
  return {
    hasHeader: showsHeader(messages, index),
    unreadRecent,
    dividerBefore: unreadRecent && !previousUnread,
  };
}

export interface ScrollMetrics {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

export function distanceFromBottom({ scrollTop, scrollHeight, clientHeight }: ScrollMetrics) {
  return scrollHeight - scrollTop - clientHeight;
}

export function isAtBottom(metrics: ScrollMetrics): boolean {
  return distanceFromBottom(metrics) < AT_BOTTOM_THRESHOLD_PX;
}

/** New rows carry the view down only when it sat at the bottom and nothing is highlighted. */
export function followsNewMessages(atBottom: boolean, highlightedMessageId: string | null) {
  return atBottom && !highlightedMessageId;
}
