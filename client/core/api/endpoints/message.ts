import type { ChannelMessage, ChannelReadState, Reaction } from '../../types';
import { api, segment } from '../client';
import type {
  ChannelMessagePage,
  ChannelMuteUntil,
  MessageContext,
  MessageRevision,
  MessageSearchOptions,
  NotificationLevel,
  PageRequest,
  ReactionDetails,
  ReactionEmoji,
  SendChannelMessageRequest,
  UploadFileInfo,
  UploadSession,
  VoiceJoinGrant,
} from '../models';
import { MESSAGE_PAGE_LIMIT, reactionEmojiFields } from './conversation';
import { isRecord, linkPreviewFields, toVoiceJoinGrant } from './shared';

/** Messages on each side of the one a jump lands on. */
export const MESSAGE_CONTEXT_SIZE = 25;
const DAY_MS = 24 * 60 * 60 * 1000;
/** A mute without end is sent as a mute of a hundred years. */
export const ENDLESS_MUTE_MS = 100 * 365 * DAY_MS;

const none = { response: 'none' } as const;

function channel(channelId: string): string {
  return `/channels/${segment(channelId)}`;
}

function message(channelId: string, messageId: string): string {
  return `${channel(channelId)}/messages/${segment(messageId)}`;
}

/** The `mutedUntil` value sent for a mute: a time, null to unmute, a hundred years for one without end. */
export function mutedUntilValue(
  until: ChannelMuteUntil,
  nowMs: number = Date.now(),
): string | null {
  if (until === 'forever') return new Date(nowMs + ENDLESS_MUTE_MS).toISOString();
  return until;
}

/** Reads the pins answer: a bare list, or an object whose `messages` or `items` is the list. */
export function toPinnedMessages(response: unknown): ChannelMessage[] {
  const list = Array.isArray(response)
    ? response
    : isRecord(response) && Array.isArray(response.messages)
      ? response.messages
      : isRecord(response) && Array.isArray(response.items)
        ? response.items
        : [];
  return list.filter(
    (entry): entry is ChannelMessage => isRecord(entry) && typeof entry.id === 'string',
  );
}

/** The body of a message that was sent. Only a body that is a message counts. */
function messageOrNull(response: unknown): ChannelMessage | null {
  return isRecord(response) && typeof response.id === 'string'
    ? (response as unknown as ChannelMessage)
    : null;
}

export const messageApi = {
  getMessages: (channelId: string, page: PageRequest = {}) =>
    api.get<ChannelMessagePage>(`${channel(channelId)}/messages`, {
      query: {
        before: page.before ? page.before : undefined,
        limit: page.limit ?? MESSAGE_PAGE_LIMIT,
      },
    }),
  getMessageContext: (channelId: string, messageId: string) =>
    api.get<MessageContext<ChannelMessage>>(`${message(channelId, messageId)}/context`, {
      query: { before: MESSAGE_CONTEXT_SIZE, after: MESSAGE_CONTEXT_SIZE },
    }),
  /** Sends a message; a poll goes as `poll` with empty content, a GIF as its address with a preview. */
  send: (channelId: string, request: SendChannelMessageRequest) =>
    api.post<ChannelMessage>(`${channel(channelId)}/messages`, {
      content: request.content,
      replyToMessageId: request.replyToMessageId ?? null,
      attachments: (request.attachments ?? []).map(({ objectKey, fileName }) => ({
        objectKey,
        fileName,
      })),
      ...linkPreviewFields(request),
      ...(request.poll ? { poll: request.poll } : {}),
    }),
  edit: (
    channelId: string,
    messageId: string,
    content: string,
    options: { suppressLinkPreview?: boolean } = {},
  ) =>
    api.patch<ChannelMessage>(message(channelId, messageId), {
      content,
      ...linkPreviewFields(options),
    }),
  delete: (channelId: string, messageId: string) =>
    api.delete<undefined>(message(channelId, messageId), none),
  /** `reason` null when the reporter gave none. */
  report: (channelId: string, messageId: string, reason: string | null) =>
    api.post<undefined>(`${message(channelId, messageId)}/report`, { reason }, none),
  getRevisions: (channelId: string, messageId: string) =>
    api.get<MessageRevision[]>(`${message(channelId, messageId)}/revisions`),
  forward: (channelId: string, messageId: string, targetChannelIds: string[]) =>
    api.post<undefined>(`${message(channelId, messageId)}/forward`, { targetChannelIds }, none),
  castPollVote: (channelId: string, messageId: string, optionId: string) =>
    api.post<undefined>(`${message(channelId, messageId)}/poll/votes`, { optionId }, none),
  createAttachmentUploadSession: (channelId: string, file: UploadFileInfo) =>
    api.post<UploadSession>(`${channel(channelId)}/messages/attachments/upload-session`, {
      fileName: file.fileName,
      contentType: file.contentType,
      size: file.size,
    }),
  /** The address from which an attachment's file can be fetched. */
  getAttachmentAccessUrl: (channelId: string, messageId: string, attachmentId: string) =>
    api.get<{ url: string }>(
      `${message(channelId, messageId)}/attachments/${segment(attachmentId)}/access-url`,
    ),
  /** The pinned message, or null when the service answers without one. */
  pin: async (channelId: string, messageId: string) =>
    messageOrNull(await api.put<unknown>(`${message(channelId, messageId)}/pin`)),
  unpin: async (channelId: string, messageId: string) =>
    messageOrNull(await api.delete<unknown>(`${message(channelId, messageId)}/pin`)),
  getPins: async (channelId: string) =>
    toPinnedMessages(await api.get<unknown>(`${channel(channelId)}/pins`)),
  /** The raw search answer; its shapes are read by the search panel. */
  search: (channelId: string, options: MessageSearchOptions) =>
    api.get<unknown>(`${channel(channelId)}/messages/search`, {
      query: {
        q: options.q,
        authorId: options.authorId || undefined,
        beforeMessageId: options.beforeMessageId || undefined,
        limit: options.limit ?? undefined,
      },
    }),
  clearAllReactions: (channelId: string, messageId: string) =>
    api.delete<undefined>(`${message(channelId, messageId)}/reactions`, none),
  getReactionDetails: (channelId: string, messageId: string, emoji: ReactionEmoji) =>
    api.get<ReactionDetails>(`${message(channelId, messageId)}/reactions/details`, {
      query: reactionEmojiFields(emoji),
    }),
  addReaction: (channelId: string, messageId: string, emoji: ReactionEmoji) =>
    api.put<{ reactions: Reaction[] }>(
      `${message(channelId, messageId)}/reactions/me`,
      reactionEmojiFields(emoji),
    ),
  removeReaction: (channelId: string, messageId: string, emoji: ReactionEmoji) =>
    api.delete<{ reactions: Reaction[] }>(`${message(channelId, messageId)}/reactions/me`, {
      body: reactionEmojiFields(emoji),
    }),
  /** Removes another user's reaction (moderators). */
  removeUserReaction: (
    channelId: string,
    messageId: string,
    userId: string,
    emoji: ReactionEmoji,
  ) =>
    api.delete<{ reactions: Reaction[] }>(
      `${message(channelId, messageId)}/reactions/users/${segment(userId)}`,
      {
        body: reactionEmojiFields(emoji),
      },
    ),
  updateReadState: (channelId: string, lastReadMessageId: string) =>
    api.put<ChannelReadState>(`${channel(channelId)}/read-state`, { lastReadMessageId }),
  setNotificationLevel: (channelId: string, level: NotificationLevel) =>
    api.put<unknown>(`${channel(channelId)}/notification-preference`, { level }),
  /** Mutes the channel until a time, without end (`forever`), or unmutes it (null). */
  setMute: (channelId: string, until: ChannelMuteUntil) =>
    api.put<unknown>(`${channel(channelId)}/mute`, { mutedUntil: mutedUntilValue(until) }),
  /** Runs a bot's slash command with the whole text typed. */
  executeCommand: (channelId: string, commandId: string, rawInput: string) =>
    api.post<undefined>(
      `${channel(channelId)}/interactions/commands`,
      { commandId, rawInput: rawInput.trim() },
      none,
    ),
  /** Enters the channel's voice room; screen sharing is allowed unless the grant says otherwise. */
  joinVoice: async (channelId: string): Promise<VoiceJoinGrant> =>
    toVoiceJoinGrant(await api.post<unknown>(`${channel(channelId)}/voice/join`), true),
  leaveVoice: (channelId: string) =>
    api.post<undefined>(`${channel(channelId)}/voice/leave`, undefined, none),
};
