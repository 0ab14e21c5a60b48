// Helpers shared by the channel and conversation timelines.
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
