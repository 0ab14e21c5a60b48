import { createStore } from 'zustand/vanilla';
import type {
  AuthorProfilePatch,
  ConversationMember,
  ConversationMessage,
  ConversationSummary,
  Reaction,
} from '../types';
import { bindHook } from './bindHook';
import { definedFields, mapEveryList, mapList, withKey, withoutKey, type IdMap } from './maps';
import {
  applyAuthorProfile,
  initialTimelineState,
  prependUnique,
  replaceInScope,
  setPaging,
  withReactions,
  type TimelineState,
} from './timeline';

export interface ConversationStoreState extends TimelineState<ConversationMessage> {
  activeConversationId: string | null;
  summaries: IdMap<ConversationSummary>;
}

export interface ConversationStoreActions {
  setActiveConversation: (id: string | null) => void;
  setConversationSummaries: (summaries: ConversationSummary[]) => void;
  upsertConversationSummary: (summary: ConversationSummary) => void;
  setMessages: (
    conversationId: string,
    messages: ConversationMessage[],
    hasMore: boolean,
    oldestId: string | null,
  ) => void;
  prependMessages: (
    conversationId: string,
    older: ConversationMessage[],
    hasMore: boolean,
    oldestId: string | null,
  ) => void;
  appendMessage: (message: ConversationMessage) => void;
  updateMessage: (message: ConversationMessage) => void;
  deleteMessage: (conversationId: string, messageId: string) => void;
  setLoading: (conversationId: string, value: boolean) => void;
  setConversationMessageReactions: (
    conversationId: string,
    messageId: string,
    reactions: Reaction[],
  ) => void;
  updateUserProfile: (userId: string, partial: AuthorProfilePatch) => void;
  reset: () => void;
}

export type ConversationStore = ConversationStoreState & ConversationStoreActions;

export function initialConversationState(): ConversationStoreState {
  return {
    ...initialTimelineState<ConversationMessage>(),
    activeConversationId: null,
    summaries: {},
  };
}

/** Profile change on one summary: the member entry and a last message by the user. */
function applyProfileToSummary(
  summary: ConversationSummary,
  userId: string,
  partial: AuthorProfilePatch,
): ConversationSummary {
  const memberPatch: Partial<ConversationMember> = {};
  if (partial.authorDisplayName != null) memberPatch.displayName = partial.authorDisplayName;
  if (partial.authorAvatarUrl != null) memberPatch.avatarUrl = partial.authorAvatarUrl;
  if (partial.authorUsername != null) memberPatch.username = partial.authorUsername;
  const hasMemberPatch = Object.keys(memberPatch).length > 0;
  const members = hasMemberPatch
    ? mapList(summary.members ?? [], (member) =>
        member.userId === userId ? { ...member, ...memberPatch } : member,
      )
    : summary.members;
  const last = summary.lastMessage;
  const lastMessage =
    last && last.authorId === userId ? { ...last, ...definedFields(partial) } : last;
  if (members === summary.members && lastMessage === last) return summary;
  return { ...summary, members, lastMessage };
}

export function createConversationStore() {
  return createStore<ConversationStore>()((set) => ({
    ...initialConversationState(),
    setActiveConversation: (activeConversationId) => set({ activeConversationId }),
    setConversationSummaries: (list) => {
      const summaries: IdMap<ConversationSummary> = {};
      for (const summary of list) summaries[summary.id] = summary;
      set({ summaries });
    },
    upsertConversationSummary: (summary) =>
      set((state) => ({ summaries: withKey(state.summaries, summary.id, summary) })),
    setMessages: (conversationId, messages, hasMore, oldestId) =>
      set((state) => ({
        messages: withKey(state.messages, conversationId, messages),
        ...setPaging(state, conversationId, hasMore, oldestId),
      })),
    prependMessages: (conversationId, older, hasMore, oldestId) =>
      set((state) => ({
        messages: withKey(
          state.messages,
          conversationId,
          prependUnique(state.messages[conversationId] ?? [], older),
        ),
        ...setPaging(state, conversationId, hasMore, oldestId),
      })),
    appendMessage: (message) =>
      set((state) => {
        const held = state.messages[message.conversationId] ?? [];
        // The same message arrives from the send response and from the hub.
        if (held.some((existing) => existing.id === message.id)) return state;
        return { messages: withKey(state.messages, message.conversationId, [...held, message]) };
      }),
    updateMessage: (message) =>
      set((state) => ({
        messages: replaceInScope(state.messages, message.conversationId, message.id, () => message),
      })),
    deleteMessage: (conversationId, messageId) =>
      set((state) => {
        const held = state.messages[conversationId];
        if (!held) return {};
        return {
          messages: withKey(
            state.messages,
            conversationId,
            held.filter((message) => message.id !== messageId),
          ),
        };
      }),
    setLoading: (conversationId, value) =>
      set((state) => {
        if ((state.loading[conversationId] ?? false) === value) return state;
        return {
          loading: value
            ? withKey(state.loading, conversationId, true)
            : withoutKey(state.loading, conversationId),
        };
      }),
    setConversationMessageReactions: (conversationId, messageId, reactions) =>
      set((state) => ({
        messages: replaceInScope(
          state.messages,
          conversationId,
          messageId,
          withReactions(reactions),
        ),
      })),
    updateUserProfile: (userId, partial) =>
      set((state) => {
        const summaries: IdMap<ConversationSummary> = {};
        for (const [id, summary] of Object.entries(state.summaries)) {
          summaries[id] = applyProfileToSummary(summary, userId, partial);
        }
        return {
          summaries,
          messages: mapEveryList(state.messages, (message) =>
            applyAuthorProfile(message, userId, partial),
          ),
        };
      }),
    reset: () => set(initialConversationState()),
  }));
}

export const conversationStore = createConversationStore();
export const useConversationStore = bindHook(conversationStore);
