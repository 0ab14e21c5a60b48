import { createStore } from 'zustand/vanilla';
import type { AuthorProfilePatch, ChannelMessage, JumpTarget, Reaction } from '../types';
import { bindHook } from './bindHook';
import { definedFields, mapEveryList, withKey, withoutKey, type IdMap } from './maps';
import {
  applyAuthorProfile,
  initialTimelineState,
  prependUnique,
  replaceInScope,
  setPaging,
  withReactions,
  type TimelineState,
} from './timeline';

export interface ChannelMessageStoreState extends TimelineState<ChannelMessage> {
  /** Channel id → the message the composer answers, or null. */
  replyTargets: IdMap<ChannelMessage | null>;
  pendingJumpTarget: JumpTarget | null;
  highlightedMessageId: string | null;
  jumpLoading: boolean;
}

export interface ChannelMessageStoreActions {
  setMessages: (
    channelId: string,
    messages: ChannelMessage[],
    hasMore: boolean,
    oldestId: string | null,
  ) => void;
  prependMessages: (
    channelId: string,
    older: ChannelMessage[],
    hasMore: boolean,
    oldestId: string | null,
  ) => void;
  appendMessage: (message: ChannelMessage) => void;
  updateMessage: (message: ChannelMessage) => void;
  setMessageReactions: (channelId: string, messageId: string, reactions: Reaction[]) => void;
  updateAuthorProfile: (userId: string, partial: AuthorProfilePatch) => void;
  deleteMessage: (channelId: string, messageId: string) => void;
  setLoading: (channelId: string, value: boolean) => void;
  setReplyTarget: (channelId: string, message: ChannelMessage | null) => void;
  clearReplyTarget: (channelId: string) => void;
  queueJumpTarget: (target: JumpTarget) => void;
  clearPendingJumpTarget: () => void;
  setHighlightedMessageId: (id: string | null) => void;
  setJumpLoading: (value: boolean) => void;
  reset: () => void;
}

export type ChannelMessageStore = ChannelMessageStoreState & ChannelMessageStoreActions;

export function initialChannelMessageState(): ChannelMessageStoreState {
  return {
    ...initialTimelineState<ChannelMessage>(),
    replyTargets: {},
    pendingJumpTarget: null,
    highlightedMessageId: null,
    jumpLoading: false,
  };
}

export function sameJumpTarget(a: JumpTarget, b: JumpTarget): boolean {
  return (
    a.serverId === b.serverId &&
    a.channelId === b.channelId &&
    a.messageId === b.messageId &&
    a.source === b.source
  );
}

export function createChannelMessageStore() {
  return createStore<ChannelMessageStore>()((set) => ({
    ...initialChannelMessageState(),
    setMessages: (channelId, messages, hasMore, oldestId) =>
      set((state) => ({
        messages: withKey(state.messages, channelId, messages),
        ...setPaging(state, channelId, hasMore, oldestId),
      })),
    prependMessages: (channelId, older, hasMore, oldestId) =>
      set((state) => ({
        messages: withKey(
          state.messages,
          channelId,
          prependUnique(state.messages[channelId] ?? [], older),
        ),
        ...setPaging(state, channelId, hasMore, oldestId),
      })),
    appendMessage: (message) =>
      set((state) => {
        const held = state.messages[message.channelId] ?? [];
        // The same message arrives from the send response and from the hub.
        if (held.some((existing) => existing.id === message.id)) return state;
        return { messages: withKey(state.messages, message.channelId, [...held, message]) };
      }),
    updateMessage: (message) =>
      set((state) => ({
        messages: replaceInScope(state.messages, message.channelId, message.id, () => message),
      })),
    setMessageReactions: (channelId, messageId, reactions) =>
      set((state) => ({
        messages: replaceInScope(state.messages, channelId, messageId, withReactions(reactions)),
      })),
    updateAuthorProfile: (userId, partial) =>
      set((state) => {
        const replyTargets: IdMap<ChannelMessage | null> = {};
        for (const [channelId, target] of Object.entries(state.replyTargets)) {
          replyTargets[channelId] =
            target && target.authorId === userId
              ? { ...target, ...definedFields(partial) }
              : target;
        }
        return {
          messages: mapEveryList(state.messages, (message) =>
            applyAuthorProfile(message, userId, partial),
          ),
          replyTargets,
        };
      }),
    deleteMessage: (channelId, messageId) =>
      set((state) => {
        const held = state.messages[channelId];
        if (!held) return {};
        return {
          messages: withKey(
            state.messages,
            channelId,
            held.filter((message) => message.id !== messageId),
          ),
        };
      }),
    setLoading: (channelId, value) =>
      set((state) => {
        if ((state.loading[channelId] ?? false) === value) return state;
        return {
          loading: value
            ? withKey(state.loading, channelId, true)
            : withoutKey(state.loading, channelId),
        };
      }),
    setReplyTarget: (channelId, message) =>
      set((state) => ({ replyTargets: withKey(state.replyTargets, channelId, message) })),
    clearReplyTarget: (channelId) =>
      set((state) => ({ replyTargets: withKey(state.replyTargets, channelId, null) })),
    queueJumpTarget: (target) =>
      set((state) => {
        const pending = state.pendingJumpTarget;
        if (pending && state.jumpLoading && sameJumpTarget(pending, target)) return state;
        return { pendingJumpTarget: target, jumpLoading: true };
      }),
    clearPendingJumpTarget: () =>
      set((state) => (state.pendingJumpTarget === null ? state : { pendingJumpTarget: null })),
    setHighlightedMessageId: (id) =>
      set((state) => (state.highlightedMessageId === id ? state : { highlightedMessageId: id })),
    setJumpLoading: (value) =>
      set((state) => (state.jumpLoading === value ? state : { jumpLoading: value })),
    reset: () => set(initialChannelMessageState()),
  }));
}

export const channelMessageStore = createChannelMessageStore();
export const useChannelMessageStore = bindHook(channelMessageStore);
