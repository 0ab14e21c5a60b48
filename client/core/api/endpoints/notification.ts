import {
  parseChannelTagCounts,
  toNotificationItems,
  type ChannelTagCounts,
  type NotificationItem,
} from '../../types';
import { api } from '../client';
import { isRecord } from './shared';

const none = { response: 'none' } as const;
const READ = '/notifications/read';

export interface NotificationCenterSnapshot {
  notifications: NotificationItem[];
  channelTagCounts: ChannelTagCounts;
  unreadCount: number;
}

/** The unread count of an answer; anything that is not a number reads as 0. */
export function toUnreadCount(response: unknown): number {
  const value = isRecord(response) ? response.unreadCount : undefined;
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export const notificationApi = {
  getNotifications: async () => toNotificationItems(await api.get<unknown>('/notifications')),
  getUnreadCount: async () => toUnreadCount(await api.get<unknown>('/notifications/unread-count')),
  getChannelTagCounts: async () =>
    parseChannelTagCounts(await api.get<unknown>('/notifications/channel-tag-counts')),
  /** The three loads of the notification centre in parallel; fails when any fails. */
  getCenter: async (): Promise<NotificationCenterSnapshot> => {
    const [notifications, channelTagCounts, unreadCount] = await Promise.all([
      notificationApi.getNotifications(),
      notificationApi.getChannelTagCounts(),
      notificationApi.getUnreadCount(),
    ]);
    return { notifications, channelTagCounts, unreadCount };
  },
  markAsRead: (notificationId: string) =>
    api.post<undefined>(READ, { notificationIds: [notificationId] }, none),
  markChannelAsRead: (channelId: string) => api.post<undefined>(READ, { channelId }, none),
  markConversationAsRead: (conversationId: string) =>
    api.post<undefined>(READ, { conversationId }, none),
  markAllAsRead: () => api.post<undefined>(READ, { markAll: true }, none),
};
