// Record builders for the store tests.
import type {
  Channel,
  ChannelMessage,
  ConversationMessage,
  Member,
  NotificationItem,
  Server,
} from '../types';

export function server(id: string, extra: Partial<Server> = {}): Server {
  return {
    id,
    name: `Server ${id}`,
    ownerId: 'owner',
    memberCount: 1,
    createdAt: '2024-01-01T00:00:00Z',
    currentUserPermissions: [],
    ...extra,
  };
}

export function channel(id: string, serverId: string, type = 'text'): Channel {
  return {
    id,
    serverId,
    categoryId: null,
    name: id,
    type,
    position: 0,
    slowmodeSeconds: 0,
    effectivePermissions: [],
  };
}

export function member(userId: string, extra: Partial<Member> = {}): Member {
  return {
    userId,
    username: userId,
    displayName: `User ${userId}`,
    nickname: null,
    avatarUrl: null,
    status: 'online',
    roleIds: [],
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: '2024-01-01T00:00:00Z',
    isBot: false,
    ...extra,
  };
}

export function channelMessage(
  id: string,
  channelId = 'c1',
  extra: Partial<ChannelMessage> = {},
): ChannelMessage {
  return {
    id,
    channelId,
    authorId: 'author',
    authorDisplayName: 'Author',
    authorAvatarUrl: null,
    content: `message ${id}`,
    createdAt: '2024-01-01T00:00:00Z',
    isDeleted: false,
    attachments: [],
    reactions: [],
    ...extra,
  };
}

export function conversationMessage(
  id: string,
  conversationId = 'v1',
  extra: Partial<ConversationMessage> = {},
): ConversationMessage {
  const { channelId: _omit, ...base } = channelMessage(id);
  void _omit;
  return { ...base, conversationId, ...extra };
}

export function notification(
  id: string,
  createdAt: string,
  extra: Partial<NotificationItem> = {},
): NotificationItem {
  return {
    id,
    type: 'system',
    rawType: 'system',
    friendshipId: null,
    serverId: null,
    serverName: null,
    channelId: null,
    channelName: null,
    messageId: null,
    conversationId: null,
    conversationName: null,
    conversationMessageId: null,
    actorId: null,
    actorDisplayName: null,
    actorAvatarUrl: null,
    title: null,
    body: null,
    preview: null,
    isRead: false,
    createdAt,
    readAt: null,
    ...extra,
  };
}
