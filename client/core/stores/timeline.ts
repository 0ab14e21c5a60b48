// The timeline of a channel and of a conversation: one set of pure updates
// and the actions built from them, shared by both message stores.
import type { AuthorProfilePatch, MessageBase, Reaction } from '../types';
import { definedFields, mapList, withKey, withoutKey, type IdMap } from './maps';

export interface TimelineState<M> {
  /** Scope id → messages, oldest first. */
  messages: IdMap<M[]>;
  /** Scope id → whether older messages exist on the service. */
  hasMore: IdMap<boolean>;
  /** Scope id → id of the oldest message held; absent when none. */
  oldestId: IdMap<string>;
  /** Scope id → a page request is in flight; absent means false. */
  loading: IdMap<boolean>;
}

export function initialTimelineState<M>(): TimelineState<M> {
  return { messages: {}, hasMore: {}, oldestId: {}, loading: {} };
}

/** Older messages go before the held ones; those already held are dropped. */
export function prependUnique<M extends { id: string }>(held: M[], older: M[]): M[] {
  const heldIds = new Set(held.map((message) => message.id));
  const fresh = older.filter((message) => !heldIds.has(message.id));
  return fresh.length === 0 ? held : [...fresh, ...held];
}

export function setPaging<M>(
  state: TimelineState<M>,
  scopeId: string,
  hasMore: boolean,
  oldestId: string | null | undefined,
): Pick<TimelineState<M>, 'hasMore' | 'oldestId'> {
  return {
    hasMore: withKey(state.hasMore, scopeId, hasMore),
    oldestId:
      oldestId === null || oldestId === undefined
        ? withoutKey(state.oldestId, scopeId)
        : withKey(state.oldestId, scopeId, oldestId),
  };
}

export function replaceInScope<M extends { id: string }>(
  messages: IdMap<M[]>,
  scopeId: string,
  messageId: string,
  update: (message: M) => M,
): IdMap<M[]> {
  const list = messages[scopeId];
  if (!list) return messages;
  const next = mapList(list, (message) => (message.id === messageId ? update(message) : message));
  return next === list ? messages : { ...messages, [scopeId]: next };
}

export function withReactions<M extends MessageBase>(reactions: Reaction[]) {
  return (message: M): M => ({ ...message, reactions });
}

/**
 * Applies a profile change to one message: the author fields are merged into
 * the user's own messages; a reply to the user takes the new name and avatar
 * only where they have a value.
 */
export function applyAuthorProfile<M extends MessageBase>(
  message: M,
  userId: string,
  patch: AuthorProfilePatch,
): M {
  let next = message;
  if (message.authorId === userId) {
    next = { ...next, ...definedFields(patch) };
  }
  const reply = message.replyTo;
  if (reply && reply.authorId === userId) {
    const replyPatch: Partial<typeof reply> = {};
    if (patch.authorDisplayName != null) replyPatch.authorDisplayName = patch.authorDisplayName;
    if (patch.authorAvatarUrl != null) replyPatch.authorAvatarUrl = patch.authorAvatarUrl;
    if (Object.keys(replyPatch).length > 0) {
      next = { ...next, replyTo: { ...reply, ...replyPatch } };
    }
  }
  return next;
}

/** Messages fetched newest-first in pages, put together oldest first. */
export interface FetchedWindow<M> {
  /** Oldest first, contiguous up to the newest message at the time of the fetch. */
  messages: M[];
  /** Older messages exist before the first one. */
  hasMore: boolean;
  /** Paging cursor for the next older page; null when none. */
  oldestId: string | null;
}

export interface CaughtUpList<M> {
  messages: M[];
  /** New paging for the list; null when the held older messages (and their paging) stay. */
  paging: { hasMore: boolean; oldestId: string | null } | null;
}

interface HubChanges<M> {
  /** Held when the fetch began and gone when it ended: deleted meanwhile. */
  deleted: Set<string>;
  /** Present at the end that were not held at the start, in list order. */
  arrived: M[];
  /** The records the hub delivered or replaced while the fetch ran, by id. */
  touched: Map<string, M>;
}

function hubChanges<M extends { id: string }>(
  before: readonly M[],
  now: readonly M[],
): HubChanges<M> {
  const atStart = new Map(before.map((message) => [message.id, message]));
  const atEnd = new Set(now.map((message) => message.id));
  const deleted = new Set(before.filter((message) => !atEnd.has(message.id)).map((m) => m.id));
  const arrived: M[] = [];
  const touched = new Map<string, M>();
  for (const message of now) {
    const held = atStart.get(message.id);
    if (held === undefined) arrived.push(message);
    // Store actions replace a record they change, so a new object means the hub changed it.
    if (held !== message) touched.set(message.id, message);
  }
  return { deleted, arrived, touched };
}

function assemble<M extends { id: string }>(
  older: readonly M[],
  fetched: readonly M[],
  changes: HubChanges<M>,
): M[] {
  const fetchedIds = new Set(fetched.map((message) => message.id));
  const current = (message: M) => changes.touched.get(message.id) ?? message;
  const kept = (message: M) => !changes.deleted.has(message.id);
  return [
    ...older.filter((message) => kept(message) && !fetchedIds.has(message.id)).map(current),
    ...fetched.filter(kept).map(current),
    // Sent after the fetch was answered: newer than everything fetched.
    ...changes.arrived.filter((message) => !fetchedIds.has(message.id)),
  ];
}

function windowPaging<M extends { id: string }>(fetched: FetchedWindow<M>) {
  return {
    hasMore: fetched.hasMore,
    oldestId: fetched.oldestId ?? fetched.messages[0]?.id ?? null,
  };
}

/**
 * Merges the newest messages fetched after a lost connection into a held
 * list, by id and without duplicates. `before` is the list as held when the
 * fetch began and `now` as held when it ended: messages the hub delivered,
 * changed or deleted meanwhile are honoured. Held messages inside the fetched
 * window that the service no longer returns were deleted while away and are
 * dropped; held messages older than the window stay with their paging.
 *
 * Returns null when the fetched messages do not reach any held one while the
 * service has older ones: the missed stretch is longer than what was fetched,
 * and joining the two would hide a gap.
 */
export function mergeCaughtUp<M extends { id: string }>(
  before: readonly M[],
  now: readonly M[],
  fetched: FetchedWindow<M>,
): CaughtUpList<M> | null {
  const changes = hubChanges(before, now);
  const fetchedIds = new Set(fetched.messages.map((message) => message.id));
  const meet = before.findIndex((message) => fetchedIds.has(message.id));
  if (meet < 0) {
    if (before.length > 0 && fetched.hasMore) return null;
    // Nothing held, or the fetch holds the whole history.
    return { messages: assemble([], fetched.messages, changes), paging: windowPaging(fetched) };
  }
  // The held messages before the first shared one are older than the window.
  // Their stamps are not compared with it: messages sent at the same moment
  // may be stored in another order than their stamps tell.
  const older = before
    .slice(0, meet)
    .filter((message) => !changes.deleted.has(message.id) && !fetchedIds.has(message.id));
  const messages = assemble(older, fetched.messages, changes);
  return { messages, paging: older.length > 0 ? null : windowPaging(fetched) };
}

/** Drops the held window for the fetched one, keeping what the hub delivered meanwhile. */
export function replaceWithFetched<M extends { id: string }>(
  before: readonly M[],
  now: readonly M[],
  fetched: FetchedWindow<M>,
): CaughtUpList<M> {
  return {
    messages: assemble([], fetched.messages, hubChanges(before, now)),
    paging: windowPaging(fetched),
  };
}

/** Whether two lists hold the same records in the same order. */
export function sameMessages<M>(a: readonly M[], b: readonly M[]): boolean {
  return a.length === b.length && a.every((message, index) => message === b[index]);
}

/** The timeline actions both message stores offer, each keyed by its scope id. */
export interface TimelineActions<M> {
  setMessages: (scopeId: string, messages: M[], hasMore: boolean, oldestId: string | null) => void;
  prependMessages: (scopeId: string, older: M[], hasMore: boolean, oldestId: string | null) => void;
  /** Adds a new message once: it arrives from the send response and from the hub. */
  appendMessage: (message: M) => void;
  updateMessage: (message: M) => void;
  deleteMessage: (scopeId: string, messageId: string) => void;
  setLoading: (scopeId: string, value: boolean) => void;
  setReactions: (scopeId: string, messageId: string, reactions: Reaction[]) => void;
}

type TimelineUpdate<M> = (state: TimelineState<M>) => Partial<TimelineState<M>>;

/**
 * Builds the timeline actions over a store's `set`; `scopeOf` names the
 * channel or conversation a message belongs to.
 */
export function timelineActions<M extends MessageBase>(
  set: (update: TimelineUpdate<M>) => void,
  scopeOf: (message: M) => string,
): TimelineActions<M> {
  return {
    setMessages: (scopeId, messages, hasMore, oldestId) =>
      set((state) => ({
        messages: withKey(state.messages, scopeId, messages),
        ...setPaging(state, scopeId, hasMore, oldestId),
      })),
    prependMessages: (scopeId, older, hasMore, oldestId) =>
      set((state) => ({
        messages: withKey(
          state.messages,
          scopeId,
          prependUnique(state.messages[scopeId] ?? [], older),
        ),
        ...setPaging(state, scopeId, hasMore, oldestId),
      })),
    appendMessage: (message) =>
      set((state) => {
        const scopeId = scopeOf(message);
        const held = state.messages[scopeId] ?? [];
        if (held.some((existing) => existing.id === message.id)) return state;
        return { messages: withKey(state.messages, scopeId, [...held, message]) };
      }),
    updateMessage: (message) =>
      set((state) => ({
        messages: replaceInScope(state.messages, scopeOf(message), message.id, () => message),
      })),
    deleteMessage: (scopeId, messageId) =>
      set((state) => {
        const held = state.messages[scopeId];
        if (!held) return {};
        return {
          messages: withKey(
            state.messages,
            scopeId,
            held.filter((message) => message.id !== messageId),
          ),
        };
      }),
    setLoading: (scopeId, value) =>
      set((state) => {
        if ((state.loading[scopeId] ?? false) === value) return state;
        return {
          loading: value
            ? withKey(state.loading, scopeId, true)
            : withoutKey(state.loading, scopeId),
        };
      }),
    setReactions: (scopeId, messageId, reactions) =>
      set((state) => ({
        messages: replaceInScope(state.messages, scopeId, messageId, withReactions(reactions)),
      })),
  };
}
