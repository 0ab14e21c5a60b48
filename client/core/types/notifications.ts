import type { Id, IsoTime } from './records';

export interface NotificationActor {
  userId: Id;
  displayName: string;
  avatarUrl?: string | null;
}

/** A notification as the service sends it. */
export interface ServiceNotification {
  id: Id;
  type: string;
  friendshipId?: Id | null;
  serverId?: Id | null;
  serverName?: string | null;
  channelId?: Id | null;
  channelName?: string | null;
  messageId?: Id | null;
  conversationId?: Id | null;
  conversationName?: string | null;
  conversationMessageId?: Id | null;
  actor?: NotificationActor | null;
  title?: string | null;
  body?: string | null;
  isRead: boolean;
  createdAt: IsoTime;
  readAt?: IsoTime | null;
}

export type NotificationCategory =
  | 'channelTag'
  | 'reply'
  | 'reaction'
  | 'friendRequest'
  | 'friendAccepted'
  | 'conversation'
  | 'conversationVoicePing'
  | 'system';

/** A notification as the notification centre holds it. */
export interface NotificationItem {
  id: Id;
  type: NotificationCategory;
  /** The service's own type text. */
  rawType: string;
  friendshipId: Id | null;
  serverId: Id | null;
  serverName: string | null;
  channelId: Id | null;
  channelName: string | null;
  messageId: Id | null;
  conversationId: Id | null;
  conversationName: string | null;
  conversationMessageId: Id | null;
  actorId: Id | null;
  actorDisplayName: string | null;
  actorAvatarUrl: string | null;
  title: string | null;
  body: string | null;
  preview: string | null;
  isRead: boolean;
  createdAt: IsoTime;
  readAt: IsoTime | null;
}

const CATEGORY_BY_TYPE: Readonly<Record<string, NotificationCategory>> = {
  user_tagged: 'channelTag',
  role_tagged: 'channelTag',
  reply_received: 'reply',
  message_reacted: 'reaction',
  conversation_message_reacted: 'reaction',
  friend_request_received: 'friendRequest',
  friend_request_accepted: 'friendAccepted',
  conversation_message_received: 'conversation',
  conversation_member_added: 'conversation',
  conversation_voice_ping: 'conversationVoicePing',
};

export function notificationCategory(serviceType: unknown): NotificationCategory {
  if (typeof serviceType !== 'string' || !Object.hasOwn(CATEGORY_BY_TYPE, serviceType)) {
    return 'system';
  }
  return CATEGORY_BY_TYPE[serviceType];
}

type UnknownRecord = Record<string, unknown>;

function isRecord(value: unknown): value is UnknownRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/**
 * Converts a service notification into the centre's item. Unknown fields are
 * kept; `actor` is flattened into the three actor fields.
 */
export function toNotificationItem(notification: ServiceNotification): NotificationItem {
  const { actor, ...rest } = notification as ServiceNotification & UnknownRecord;
  const actorRecord = isRecord(actor) ? actor : null;
  const body = textOrNull(rest.body);
  return {
    ...rest,
    id: rest.id,
    type: notificationCategory(rest.type),
    rawType: typeof rest.type === 'string' ? rest.type : '',
    friendshipId: textOrNull(rest.friendshipId),
    serverId: textOrNull(rest.serverId),
    serverName: textOrNull(rest.serverName),
    channelId: textOrNull(rest.channelId),
    channelName: textOrNull(rest.channelName),
    messageId: textOrNull(rest.messageId),
    conversationId: textOrNull(rest.conversationId),
    conversationName: textOrNull(rest.conversationName),
    conversationMessageId: textOrNull(rest.conversationMessageId),
    actorId: textOrNull(actorRecord?.userId),
    actorDisplayName: textOrNull(actorRecord?.displayName),
    actorAvatarUrl: textOrNull(actorRecord?.avatarUrl),
    title: textOrNull(rest.title),
    body,
    preview: body,
    isRead: rest.isRead === true,
    createdAt: typeof rest.createdAt === 'string' ? rest.createdAt : '',
    readAt: textOrNull(rest.readAt),
  };
}

/**
 * Reads a notification list response: a bare list or `{ notifications: [...] }`.
 * Anything else gives an empty list; entries that are not records with a text
 * `id` are skipped.
 */
export function parseNotificationList(response: unknown): ServiceNotification[] {
  const list = Array.isArray(response)
    ? response
    : isRecord(response) && Array.isArray(response.notifications)
      ? response.notifications
      : [];
  return list.filter(
    (entry): entry is ServiceNotification => isRecord(entry) && typeof entry.id === 'string',
  );
}

export function toNotificationItems(response: unknown): NotificationItem[] {
  return parseNotificationList(response).map(toNotificationItem);
}

/** Channel id → unread mention count; only counts above 0. */
export type ChannelTagCounts = Record<Id, number>;

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/**
 * Reads a channel tag count response in any of its three shapes: a list of
 * `{channelId, count}`, an object with a `channelTagCounts` field, or a plain
 * map from channel id to count. Malformed entries are dropped, never thrown.
 */
export function parseChannelTagCounts(response: unknown): ChannelTagCounts {
  const counts: ChannelTagCounts = {};
  if (Array.isArray(response)) {
    for (const entry of response) {
      if (!isRecord(entry)) continue;
      const { channelId, count } = entry;
      if (typeof channelId === 'string' && isCount(count) && count > 0) {
        counts[channelId] = count;
      }
    }
    return counts;
  }
  if (!isRecord(response)) return counts;
  if ('channelTagCounts' in response) {
    return parseChannelTagCounts(response.channelTagCounts);
  }
  for (const [channelId, count] of Object.entries(response)) {
    if (isCount(count) && count > 0) counts[channelId] = count;
  }
  return counts;
}

/** Keeps the counts above 0 of an already parsed map. */
export function positiveCounts(counts: Readonly<Record<string, number>>): ChannelTagCounts {
  const result: ChannelTagCounts = {};
  for (const [channelId, count] of Object.entries(counts)) {
    if (isCount(count) && count > 0) result[channelId] = count;
  }
  return result;
}
