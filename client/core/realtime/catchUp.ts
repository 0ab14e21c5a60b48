// Catching up after the hub connection came back: whatever the hub sent while
// the client was away is lost, so the open channel's and conversation's newest
// messages, the read states, the notification counts and the structure of the
// joined servers are read again over REST. Like the other refreshes, nothing
// here throws or signs the user out; a failed step leaves its store as it was.
import { channelMessageStore } from '../stores/channelMessageStore';
import { conversationStore } from '../stores/conversationStore';
import type { IdMap } from '../stores/maps';
import { notificationStore } from '../stores/notificationStore';
import {
  mergeCaughtUp,
  replaceWithFetched,
  sameMessages,
  type CaughtUpList,
  type FetchedWindow,
  type TimelineState,
} from '../stores/timeline';
import { parseChannelTagCounts, toNotificationItems } from '../types';
import type { ChannelMessage, ConversationMessage } from '../types';
import { asRecord, readChannelMessage, readConversationMessage } from './payloads';
import { fetchJson, refreshConversation, refreshServerStructure } from './refreshes';
import { realtimeState } from './state';

/** Messages asked for per page, as the timelines page. */
export const CATCH_UP_PAGE_SIZE = 50;
/**
 * Pages read back to meet the held messages. A longer absence replaces the
 * held window with the newest messages instead of showing a gap as if the
 * history were contiguous.
 */
export const CATCH_UP_MAX_PAGES = 4;

interface Page<M> {
  messages: M[];
  hasMore: boolean;
  oldestId: string | null;
}

function readPage<M>(body: unknown, read: (value: unknown) => M | null): Page<M> | null {
  const record = asRecord(body);
  if (!record || !Array.isArray(record.messages)) return null;
  const messages = record.messages.map(read).filter((message): message is M => message !== null);
  const oldestId = typeof record.oldestId === 'string' ? record.oldestId : null;
  return { messages, hasMore: record.hasMore === true, oldestId };
}

/** One timeline the catch-up can read and write: a channel or a conversation. */
interface TimelineScope<M extends { id: string; createdAt: string }> {
  path: string;
  read: (value: unknown) => M | null;
  state: () => TimelineState<M>;
  setMessages: (messages: M[], hasMore: boolean, oldestId: string | null) => void;
}

async function fetchPage<M>(
  scope: { path: string; read: (value: unknown) => M | null },
  before: string | null,
): Promise<Page<M> | null> {
  const query = new URLSearchParams({ limit: String(CATCH_UP_PAGE_SIZE) });
  if (before) query.set('before', before);
  return readPage(await fetchJson(`${scope.path}?${query.toString()}`), scope.read);
}

function apply<M extends { id: string; createdAt: string }>(
  scope: TimelineScope<M>,
  id: string,
  result: CaughtUpList<M>,
): void {
  const state = scope.state();
  const held = state.messages[id] ?? [];
  const hasMore = result.paging ? result.paging.hasMore : (state.hasMore[id] ?? false);
  const oldestId = result.paging ? result.paging.oldestId : (state.oldestId[id] ?? null);
  const unchanged =
    state.messages[id] !== undefined &&
    sameMessages(held, result.messages) &&
    hasMore === (state.hasMore[id] ?? false) &&
    oldestId === (state.oldestId[id] ?? null);
  if (!unchanged) scope.setMessages(result.messages, hasMore, oldestId);
}

/**
 * Reads the newest messages of one timeline and merges them into what it
 * holds; reads further back, a page at a time, until they meet, and after
 * `CATCH_UP_MAX_PAGES` pages puts the newest messages in place of the held ones.
 */
async function catchUpTimeline<M extends { id: string; createdAt: string }>(
  scope: TimelineScope<M>,
  id: string,
  heldAtLoss: IdMap<M[]> | null,
): Promise<void> {
  // What was held when the connection was lost is contiguous history; what
  // the hub delivered since (even before the catch-up began) may lie beyond a gap.
  const before = (heldAtLoss ?? scope.state().messages)[id] ?? [];
  const newest = await fetchPage(scope, null);
  if (!newest) return;
  let fetched: FetchedWindow<M> = newest;
  for (let pages = 1; ; pages += 1) {
    const now = scope.state().messages[id] ?? [];
    const merged = mergeCaughtUp(before, now, fetched);
    if (merged) {
      apply(scope, id, merged);
      return;
    }
    const older =
      pages < CATCH_UP_MAX_PAGES && fetched.oldestId
        ? await fetchPage(scope, fetched.oldestId)
        : null;
    if (!older) {
      apply(scope, id, replaceWithFetched(before, scope.state().messages[id] ?? [], fetched));
      return;
    }
    const known = new Set(fetched.messages.map((message) => message.id));
    fetched = {
      messages: [
        ...older.messages.filter((message) => !known.has(message.id)),
        ...fetched.messages,
      ],
      hasMore: older.hasMore,
      oldestId: older.oldestId ?? older.messages[0]?.id ?? null,
    };
  }
}

function channelScope(channelId: string): TimelineScope<ChannelMessage> {
  return {
    path: `/channels/${encodeURIComponent(channelId)}/messages`,
    read: readChannelMessage,
    state: () => channelMessageStore.getState(),
    setMessages: (messages, hasMore, oldestId) =>
      channelMessageStore.getState().setMessages(channelId, messages, hasMore, oldestId),
  };
}

function conversationScope(conversationId: string): TimelineScope<ConversationMessage> {
  return {
    path: `/conversations/${encodeURIComponent(conversationId)}/messages`,
    read: readConversationMessage,
    state: () => conversationStore.getState(),
    setMessages: (messages, hasMore, oldestId) =>
      conversationStore.getState().setMessages(conversationId, messages, hasMore, oldestId),
  };
}

export function catchUpChannel(
  channelId: string,
  heldAtLoss: IdMap<ChannelMessage[]> | null = null,
): Promise<void> {
  return catchUpTimeline(channelScope(channelId), channelId, heldAtLoss);
}

export function catchUpConversation(
  conversationId: string,
  heldAtLoss: IdMap<ConversationMessage[]> | null = null,
): Promise<void> {
  return catchUpTimeline(conversationScope(conversationId), conversationId, heldAtLoss);
}

interface HeldAtLoss {
  channels: IdMap<ChannelMessage[]>;
  conversations: IdMap<ConversationMessage[]>;
}

/** The timelines as held when the connection was last lost; null when caught up since. */
let heldAtLoss: HeldAtLoss | null = null;

/**
 * Notes the timelines as they stand when the connection goes down. The
 * first loss since the last catch-up counts: the lists stay contiguous until
 * then. The stores replace lists they change, so keeping the maps is enough.
 */
export function noteConnectionLost(): void {
  heldAtLoss ??= {
    channels: channelMessageStore.getState().messages,
    conversations: conversationStore.getState().messages,
  };
}

/** The notification centre and its counts, as the first load reads them. */
export async function refreshNotificationCentre(): Promise<void> {
  const [list, counts, unread] = await Promise.all([
    fetchJson('/notifications'),
    fetchJson('/notifications/channel-tag-counts'),
    fetchJson('/notifications/unread-count'),
  ]);
  if (list === null || counts === null || unread === null) return;
  const unreadCount = asRecord(unread)?.unreadCount;
  notificationStore.getState().applyCenterSnapshot({
    notifications: toNotificationItems(list),
    channelTagCounts: parseChannelTagCounts(counts),
    unreadCount: typeof unreadCount === 'number' && Number.isFinite(unreadCount) ? unreadCount : 0,
  });
}

async function quietly(what: string, step: () => Promise<void>): Promise<void> {
  try {
    await step();
  } catch (error) {
    console.warn(`[signalr] catching up on ${what} failed`, error);
  }
}

let running: Promise<void> | null = null;
let again = false;

async function catchUpOnce(): Promise<void> {
  const state = realtimeState;
  const held = heldAtLoss;
  heldAtLoss = null;
  const steps: Promise<void>[] = [];
  // Server snapshots carry the channels, names, roles, members and read states.
  for (const serverId of state.desiredServerIds) {
    steps.push(quietly(`server ${serverId}`, () => refreshServerStructure(serverId)));
  }
  const channelId = state.desiredChannelId;
  if (channelId !== null) {
    steps.push(
      quietly(`channel ${channelId}`, () => catchUpChannel(channelId, held?.channels ?? null)),
    );
  }
  const conversationId = state.desiredConversationId;
  if (conversationId !== null) {
    steps.push(
      quietly(`conversation ${conversationId}`, () => catchUpConversation(conversationId)),
    );
    steps.push(quietly('the conversation', () => refreshConversation(conversationId)));
  }
  steps.push(quietly('notifications', refreshNotificationCentre));
  await Promise.all(steps);
}

/**
 * Reads again what the hub may have carried while the connection was down.
 * One catch-up runs at a time; a request made meanwhile runs once more after it.
 */
export function catchUpAfterOutage(): Promise<void> {
  if (running) {
    again = true;
    return running;
  }
  const run = (async () => {
    do {
      again = false;
      await catchUpOnce();
    } while (again);
  })().finally(() => {
    running = null;
  });
  running = run;
  return run;
}

/** Forgets the noted loss and any catch-up in flight (a stop, and tests). */
export function resetCatchUp(): void {
  running = null;
  again = false;
  heldAtLoss = null;
}
