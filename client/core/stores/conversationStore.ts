import { createStore } from 'zustand/vanilla';
import type {
  AuthorProfilePatch,
  ConversationMember,
  ConversationMessage,
  ConversationSummary,
  Reaction,
} from '../types';
import { bindHook } from './bindHook';
import { definedFields, mapEveryList, mapList, withKey, type IdMap } from './maps';
import {
  applyAuthorProfile,
  initialTimelineState,
  timelineActions,
  type TimelineActions,
  type TimelineState,
} from './timeline';

export interface ConversationStoreState extends TimelineState<ConversationMessage> {
  activeConversationId: string | null;
  summaries: IdMap<ConversationSummary>;
}

export interface ConversationStoreActions extends Omit<
  TimelineActions<ConversationMessage>,
  'setReactions'
> {
  setActiveConversation: (id: string | null) => void;
  setConversationSummaries: (summaries: ConversationSummary[]) => void;
  upsertConversationSummary: (summary: ConversationSummary) => void;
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
  return createStore<ConversationStore>()((set) => {
    const { setReactions, ...timeline } = timelineActions<ConversationMessage>(
      set,
      (message) => message.conversationId,
    );
    return {
      ...initialConversationState(),
      ...timeline,
      setConversationMessageReactions: setReactions,
      setActiveConversation: (activeConversationId) => set({ activeConversationId }),
      setConversationSummaries: (list) => {
        const summaries: IdMap<ConversationSummary> = {};
        for (const summary of list) summaries[summary.id] = summary;
        set({ summaries });
      },
      upsertConversationSummary: (summary) =>
        set((state) => ({ summaries: withKey(state.summaries, summary.id, summary) })),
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
    };
  });
}

export const conversationStore = createConversationStore();
export const useConversationStore = bindHook(conversationStore);
