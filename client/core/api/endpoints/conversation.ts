import type { ConversationSummary, Reaction, VoiceParticipantEntry } from '../../types';
import { api, segment } from '../client';
import type {
  ConversationMessagePage,
  PageRequest,
  ReactionDetails,
  ReactionEmoji,
  SendConversationMessageRequest,
  VoiceJoinGrant,
} from '../models';
import type { ConversationMessage } from '../../types';
import { linkPreviewFields, optionalName, toVoiceJoinGrant } from './shared';

/** Size of a history page unless the caller asks otherwise. */
export const MESSAGE_PAGE_LIMIT = 50;

const none = { response: 'none' } as const;

function conversation(conversationId: string): string {
  return `/conversations/${segment(conversationId)}`;
}

function message(conversationId: string, messageId: string): string {
  return `${conversation(conversationId)}/messages/${segment(messageId)}`;
}

/** The emoji of a reaction as body fields or query parameters. */
export function reactionEmojiFields(emoji: ReactionEmoji): Record<string, string> {
  return 'customEmojiId' in emoji
    ? { customEmojiId: emoji.customEmojiId }
    : { unicodeEmoji: emoji.unicodeEmoji };
}

export const conversationApi = {
  getAll: () => api.get<ConversationSummary[]>('/conversations'),
  getConversation: (conversationId: string) =>
    api.get<ConversationSummary>(conversation(conversationId)),
  /** The direct conversation with a user; the existing one when there is one. */
  createDirectConversation: (userId: string) =>
    api.post<ConversationSummary>(`/conversations/direct/${segment(userId)}`),
  createGroupConversation: (memberUserIds: string[], name?: string | null) =>
    api.post<ConversationSummary>('/conversations/group', { memberUserIds, ...optionalName(name) }),
  addMembers: (conversationId: string, userIds: string[], name?: string | null) =>
    api.post<ConversationSummary>(`${conversation(conversationId)}/members`, {
      userIds,
      ...optionalName(name),
    }),
  updateConversation: (conversationId: string, name: string) =>
    api.patch<ConversationSummary>(conversation(conversationId), { name }),
  getMessages: (conversationId: string, page: PageRequest = {}) =>
    api.get<ConversationMessagePage>(`${conversation(conversationId)}/messages`, {
      query: {
        before: page.before ? page.before : undefined,
        limit: page.limit ?? MESSAGE_PAGE_LIMIT,
      },
    }),
  sendMessage: (conversationId: string, request: SendConversationMessageRequest) =>
    api.post<ConversationMessage>(`${conversation(conversationId)}/messages`, {
      content: request.content,
      ...linkPreviewFields(request),
    }),
  /** `reason` null when the reporter gave none. */
  reportMessage: (conversationId: string, messageId: string, reason: string | null) =>
    api.post<undefined>(`${message(conversationId, messageId)}/report`, { reason }, none),
  clearAllReactions: (conversationId: string, messageId: string) =>
    api.delete<undefined>(`${message(conversationId, messageId)}/reactions`, none),
  getReactionDetails: (conversationId: string, messageId: string, emoji: ReactionEmoji) =>
    api.get<ReactionDetails>(`${message(conversationId, messageId)}/reactions/details`, {
      query: reactionEmojiFields(emoji),
    }),
  addReaction: (conversationId: string, messageId: string, emoji: ReactionEmoji) =>
    api.put<{ reactions: Reaction[] }>(
      `${message(conversationId, messageId)}/reactions/me`,
      reactionEmojiFields(emoji),
    ),
  removeReaction: (conversationId: string, messageId: string, emoji: ReactionEmoji) =>
    api.delete<{ reactions: Reaction[] }>(`${message(conversationId, messageId)}/reactions/me`, {
      body: reactionEmojiFields(emoji),
    }),
  getVoiceParticipants: (conversationId: string) =>
    api.get<VoiceParticipantEntry[]>(`${conversation(conversationId)}/voice/participants`),
  /** Enters the conversation's call; screen sharing is off unless the grant allows it. */
  joinVoice: async (conversationId: string): Promise<VoiceJoinGrant> =>
    toVoiceJoinGrant(await api.post<unknown>(`${conversation(conversationId)}/voice/join`), false),
  leaveVoice: (conversationId: string) =>
    api.post<undefined>(`${conversation(conversationId)}/voice/leave`, undefined, none),
  /** Rings the other members. */
  pingVoice: (conversationId: string) =>
    api.post<undefined>(`${conversation(conversationId)}/voice/ping`, undefined, none),
};
