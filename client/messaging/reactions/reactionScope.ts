// Where a reaction bar's message lives: a server channel or a conversation.
// Each scope reaches its own endpoints and store; the bar itself does not care.
import { conversationApi, messageApi, serverApi, userApi } from '../../core/api';
import type { ReactionDetails, ReactionEmoji } from '../../core/api';
import { channelMessageStore, conversationStore } from '../../core/stores';
import type { CustomEmoji, Reaction } from '../../core/types';

export type ReactionScope =
  | { kind: 'channel'; channelId: string; serverId: string | null }
  | { kind: 'conversation'; conversationId: string };

export interface ReactionOps {
  add: (messageId: string, emoji: ReactionEmoji) => Promise<unknown>;
  remove: (messageId: string, emoji: ReactionEmoji) => Promise<unknown>;
  /** Absent where the service offers no removal of another user's reaction. */
  removeUser?: (messageId: string, userId: string, emoji: ReactionEmoji) => Promise<unknown>;
  clearAll: (messageId: string) => Promise<unknown>;
  details: (messageId: string, emoji: ReactionEmoji) => Promise<ReactionDetails>;
  /** The message's reactions as the store holds them now, when it holds the message. */
  held: (messageId: string) => Reaction[] | undefined;
  store: (messageId: string, reactions: Reaction[]) => void;
}

export function reactionOps(scope: ReactionScope): ReactionOps {
  if (scope.kind === 'channel') {
    const { channelId } = scope;
    return {
      add: (messageId, emoji) => messageApi.addReaction(channelId, messageId, emoji),
      remove: (messageId, emoji) => messageApi.removeReaction(channelId, messageId, emoji),
      removeUser: (messageId, userId, emoji) =>
        messageApi.removeUserReaction(channelId, messageId, userId, emoji),
      clearAll: (messageId) => messageApi.clearAllReactions(channelId, messageId),
      details: (messageId, emoji) => messageApi.getReactionDetails(channelId, messageId, emoji),
      held: (messageId) =>
        channelMessageStore
          .getState()
          .messages[channelId]?.find((message) => message.id === messageId)?.reactions,
      store: (messageId, reactions) =>
        channelMessageStore.getState().setMessageReactions(channelId, messageId, reactions),
    };
  }
  const { conversationId } = scope;
  return {
    add: (messageId, emoji) => conversationApi.addReaction(conversationId, messageId, emoji),
    remove: (messageId, emoji) => conversationApi.removeReaction(conversationId, messageId, emoji),
    clearAll: (messageId) => conversationApi.clearAllReactions(conversationId, messageId),
    details: (messageId, emoji) =>
      conversationApi.getReactionDetails(conversationId, messageId, emoji),
    held: (messageId) =>
      conversationStore
        .getState()
        .messages[conversationId]?.find((message) => message.id === messageId)?.reactions,
    store: (messageId, reactions) =>
      conversationStore
        .getState()
        .setConversationMessageReactions(conversationId, messageId, reactions),
  };
}

/**
 * Where the picker's custom emoji come from: the channel's server, or every
 * emoji the user may use in conversations. The key changes with the source.
 */
export interface CustomEmojiSource {
  key: string;
  load: () => Promise<CustomEmoji[]>;
}

export function customEmojiSource(scope: ReactionScope): CustomEmojiSource | null {
  if (scope.kind === 'conversation') return { key: 'me', load: () => userApi.getEmojis() };
  const { serverId } = scope;
  if (!serverId) return null;
  return { key: `server:${serverId}`, load: () => serverApi.getEmojis(serverId) };
}

/** Who may remove other people's reactions: in conversations nobody. */
export function mayManageIn(scope: ReactionScope, canManageReactions: boolean): boolean {
  return scope.kind === 'channel' && canManageReactions;
}
