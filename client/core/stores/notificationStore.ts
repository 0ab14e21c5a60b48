import { createStore } from 'zustand/vanilla';
import { positiveCounts, type ChannelTagCounts, type NotificationItem } from '../types';
import { bindHook } from './bindHook';
import { withKey, withoutKey } from './maps';

export interface NotificationStoreState {
  /** Always sorted newest `createdAt` first; ties keep their order. */
  notifications: NotificationItem[];
  channelTagCounts: ChannelTagCounts;
  unreadCount: number;
  hydrated: boolean;
}

export interface CenterSnapshot {
  notifications: NotificationItem[];
  channelTagCounts: ChannelTagCounts;
  unreadCount: number;
}

export interface CountsSnapshot {
  unreadCount: number;
  channelTagCounts: ChannelTagCounts;
}

export interface NotificationStoreActions {
  applyCenterSnapshot: (snapshot: CenterSnapshot) => void;
  setNotifications: (notifications: NotificationItem[]) => void;
  setUnreadCount: (count: number) => void;
  applyCountsSnapshot: (snapshot: CountsSnapshot) => void;
  upsertNotification: (item: NotificationItem) => void;
  removeNotification: (id: string) => void;
  setChannelTagCounts: (counts: ChannelTagCounts) => void;
  setChannelTagCount: (channelId: string, count: number) => void;
  incrementChannelTagCount: (channelId: string, by?: number) => void;
  decrementChannelTagCount: (channelId: string | null | undefined, by?: number) => void;
  markNotificationAsRead: (id: string) => void;
  markChannelNotificationsAsRead: (channelId: string) => void;
  markConversationNotificationsAsRead: (conversationId: string) => void;
  markAllNotificationsAsRead: () => void;
  reset: () => void;
}

export type NotificationStore = NotificationStoreState & NotificationStoreActions;

export function initialNotificationState(): NotificationStoreState {
  return { notifications: [], channelTagCounts: {}, unreadCount: 0, hydrated: false };
}

/** Instant of a time stamp; unparsable stamps sort last. */
function instant(item: NotificationItem): number {
  const time = Date.parse(item.createdAt);
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

/** Newest first; the sort is stable so ties keep their order. */
export function sortNotifications(items: NotificationItem[]): NotificationItem[] {
  return [...items].sort((a, b) => {
    const ta = instant(a);
    const tb = instant(b);
    return ta === tb ? 0 : ta < tb ? 1 : -1;
  });
}

export function floorCount(count: number): number {
  return Number.isFinite(count) ? Math.max(0, count) : 0;
}

/**
 * Subtracts from one channel's count. Nothing changes without a channel or for
 * an amount of 0 or less; a result of 0 removes the entry.
 */
export function decrementCount(
  counts: ChannelTagCounts,
  channelId: string | null | undefined,
  by: number,
): ChannelTagCounts {
  if (!channelId || !(by > 0)) return counts;
  const next = Math.max(0, (counts[channelId] ?? 0) - by);
  return next === 0 ? withoutKey(counts, channelId) : withKey(counts, channelId, next);
}

function readNow(item: NotificationItem, now: string): NotificationItem {
  return { ...item, isRead: true, readAt: item.readAt ?? now };
}

export function createNotificationStore() {
  return createStore<NotificationStore>()((set) => ({
    ...initialNotificationState(),
    applyCenterSnapshot: ({ notifications, channelTagCounts, unreadCount }) =>
      set({
        notifications: sortNotifications(notifications ?? []),
        channelTagCounts: positiveCounts(channelTagCounts ?? {}),
        unreadCount: floorCount(unreadCount),
        hydrated: true,
      }),
    setNotifications: (notifications) =>
      set({
        notifications: sortNotifications(notifications),
        unreadCount: notifications.filter((item) => !item.isRead).length,
        hydrated: true,
      }),
    setUnreadCount: (count) => set({ unreadCount: floorCount(count), hydrated: true }),
    applyCountsSnapshot: ({ unreadCount, channelTagCounts }) =>
      set({
        unreadCount: floorCount(unreadCount),
        channelTagCounts: positiveCounts(channelTagCounts ?? {}),
        hydrated: true,
      }),
    upsertNotification: (item) =>
      set((state) => {
        const index = state.notifications.findIndex((held) => held.id === item.id);
        let unreadCount = state.unreadCount;
        let list: NotificationItem[];
        if (index < 0) {
          list = [item, ...state.notifications];
          if (!item.isRead) unreadCount += 1;
        } else {
          const previous = state.notifications[index];
          list = [...state.notifications];
          list[index] = item;
          if (previous.isRead && !item.isRead) unreadCount += 1;
          if (!previous.isRead && item.isRead) unreadCount = Math.max(0, unreadCount - 1);
        }
        return { notifications: sortNotifications(list), unreadCount, hydrated: true };
      }),
    removeNotification: (id) =>
      set((state) => ({ notifications: state.notifications.filter((item) => item.id !== id) })),
    setChannelTagCounts: (counts) =>
      set({ channelTagCounts: positiveCounts(counts), hydrated: true }),
    setChannelTagCount: (channelId, count) =>
      set((state) => ({
        channelTagCounts:
          count > 0
            ? withKey(state.channelTagCounts, channelId, count)
            : withoutKey(state.channelTagCounts, channelId),
      })),
    incrementChannelTagCount: (channelId, by = 1) =>
      set((state) => ({
        channelTagCounts: withKey(
          state.channelTagCounts,
          channelId,
          Math.max(0, (state.channelTagCounts[channelId] ?? 0) + by),
        ),
      })),
    decrementChannelTagCount: (channelId, by = 1) =>
      set((state) => ({ channelTagCounts: decrementCount(state.channelTagCounts, channelId, by) })),
    markNotificationAsRead: (id) =>
      set((state) => {
        const index = state.notifications.findIndex((item) => item.id === id);
        if (index < 0 || state.notifications[index].isRead) return {};
        const item = state.notifications[index];
        const notifications = [...state.notifications];
        notifications[index] = readNow(item, new Date().toISOString());
        return {
          notifications,
          channelTagCounts: decrementCount(state.channelTagCounts, item.channelId, 1),
          unreadCount: Math.max(0, state.unreadCount - 1),
        };
      }),
    markChannelNotificationsAsRead: (channelId) =>
      set((state) => {
        const now = new Date().toISOString();
        let changed = 0;
        const notifications = state.notifications.map((item) => {
          if (item.isRead || item.channelId !== channelId) return item;
          changed += 1;
          return readNow(item, now);
        });
        return {
          notifications,
          channelTagCounts: withoutKey(state.channelTagCounts, channelId),
          unreadCount: Math.max(0, state.unreadCount - changed),
        };
      }),
    markConversationNotificationsAsRead: (conversationId) =>
      set((state) => {
        const now = new Date().toISOString();
        let changed = 0;
        const notifications = state.notifications.map((item) => {
          if (item.isRead || item.conversationId !== conversationId) return item;
          changed += 1;
          return readNow(item, now);
        });
        return { notifications, unreadCount: Math.max(0, state.unreadCount - changed) };
      }),
    markAllNotificationsAsRead: () =>
      set((state) => {
        const now = new Date().toISOString();
        return {
          notifications: state.notifications.map((item) =>
            item.isRead ? item : readNow(item, now),
          ),
          channelTagCounts: {},
          unreadCount: 0,
        };
      }),
    reset: () => set(initialNotificationState()),
  }));
}

export const notificationStore = createNotificationStore();
export const useNotificationStore = bindHook(notificationStore);
