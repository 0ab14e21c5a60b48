import { createStore } from 'zustand/vanilla';
import type { AuthorProfilePatch, ChannelMessage, JumpTarget, Reaction } from '../types';
import { bindHook } from './bindHook';
import { definedFields, mapEveryList, withKey, type IdMap } from './maps';
import {
  applyAuthorProfile,
  initialTimelineState,
  timelineActions,
  type TimelineActions,
  type TimelineState,
} from './timeline';

export interface ChannelMessageStoreState extends TimelineState<ChannelMessage> {
  /** Channel id → the message the composer answers, or null. */
  replyTargets: IdMap<ChannelMessage | null>;
  pendingJumpTarget: JumpTarget | null;
  highlightedMessageId: string | null;
  jumpLoading: boolean;
}

export interface ChannelMessageStoreActions extends Omit<
  TimelineActions<ChannelMessage>,
  'setReactions'
> {
  setMessageReactions: (channelId: string, messageId: string, reactions: Reaction[]) => void;
  updateAuthorProfile: (userId: string, partial: AuthorProfilePatch) => void;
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
  return createStore<ChannelMessageStore>()((set) => {
    const { setReactions, ...timeline } = timelineActions<ChannelMessage>(
      set,
      (message) => message.channelId,
    );
    return {
      ...initialChannelMessageState(),
      ...timeline,
      setMessageReactions: setReactions,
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
    };
  });
}

export const channelMessageStore = createChannelMessageStore();
export const useChannelMessageStore = bindHook(channelMessageStore);
