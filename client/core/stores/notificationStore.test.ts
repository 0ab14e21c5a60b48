import { describe, expect, it } from 'vitest';
import { createNotificationStore, decrementCount, sortNotifications } from './notificationStore';
import { notification } from './testFixtures';

const ids = (list: { id: string }[]) => list.map((item) => item.id);

describe('notification sorting', () => {
  it('orders newest first, by instant, keeping ties in order', () => {
    const list = [
      notification('old', '2024-01-01T00:00:00Z'),
      notification('tieA', '2024-01-02T00:00:00Z'),
      notification('bad', 'not a time'),
      // Same instant written with an offset.
      notification('tieB', '2024-01-02T01:00:00+01:00'),
      notification('new', '2024-01-03T00:00:00Z'),
    ];
    expect(ids(sortNotifications(list))).toEqual(['new', 'tieA', 'tieB', 'old', 'bad']);
  });
});

describe('count decrement', () => {
  const cases: {
    counts: Record<string, number>;
    channel: string | null;
    by: number;
    expected: Record<string, number>;
  }[] = [
    { counts: { c: 3 }, channel: 'c', by: 1, expected: { c: 2 } },
    { counts: { c: 1 }, channel: 'c', by: 1, expected: {} },
    { counts: { c: 1 }, channel: 'c', by: 5, expected: {} },
    { counts: { c: 2 }, channel: 'c', by: 0, expected: { c: 2 } },
    { counts: { c: 2 }, channel: 'c', by: -1, expected: { c: 2 } },
    { counts: { c: 2 }, channel: null, by: 1, expected: { c: 2 } },
    { counts: {}, channel: 'x', by: 1, expected: {} },
  ];
  it.each(cases)('$counts - $by on $channel → $expected', ({ counts, channel, by, expected }) => {
    expect(decrementCount(counts, channel, by)).toEqual(expected);
  });

  it('decrement to 0 removes the entry; increment keeps it even at 0', () => {
    const store = createNotificationStore();
    store.getState().setChannelTagCount('c1', 1);
    store.getState().decrementChannelTagCount('c1');
    expect(store.getState().channelTagCounts).toEqual({});
    store.getState().incrementChannelTagCount('c2', 0);
    expect(store.getState().channelTagCounts).toEqual({ c2: 0 });
    store.getState().incrementChannelTagCount('c2', -3);
    expect(store.getState().channelTagCounts).toEqual({ c2: 0 });
  });
});

describe('NotificationStore', () => {
  it.each([
    { name: 'new unread', held: null, next: false, expected: 3 },
    { name: 'new already read', held: null, next: true, expected: 2 },
    { name: 'unread becomes read', held: false, next: true, expected: 1 },
    { name: 'read becomes unread', held: true, next: false, expected: 3 },
    { name: 'unread stays unread', held: false, next: false, expected: 2 },
  ])('upsertNotification counts: $name', ({ held, next, expected }) => {
    const store = createNotificationStore();
    const list = held === null ? [] : [notification('n', '2024-01-01T00:00:00Z', { isRead: held })];
    store
      .getState()
      .applyCenterSnapshot({ notifications: list, channelTagCounts: {}, unreadCount: 2 });
    store
      .getState()
      .upsertNotification(notification('n', '2024-01-01T00:00:00Z', { isRead: next }));
    expect(store.getState().unreadCount).toBe(expected);
    expect(store.getState().notifications).toHaveLength(1);
  });

  it('a read upsert never lowers the count below 0', () => {
    const store = createNotificationStore();
    store.getState().setNotifications([notification('n', '2024-01-01T00:00:00Z')]);
    store.getState().setUnreadCount(0);
    store
      .getState()
      .upsertNotification(notification('n', '2024-01-01T00:00:00Z', { isRead: true }));
    expect(store.getState().unreadCount).toBe(0);
  });

  it('upsert re-sorts the list', () => {
    const store = createNotificationStore();
    store
      .getState()
      .setNotifications([
        notification('a', '2024-01-02T00:00:00Z'),
        notification('b', '2024-01-01T00:00:00Z'),
      ]);
    store.getState().upsertNotification(notification('b', '2024-01-03T00:00:00Z'));
    store.getState().upsertNotification(notification('c', '2024-01-01T12:00:00Z'));
    expect(ids(store.getState().notifications)).toEqual(['b', 'a', 'c']);
  });

  it('snapshots drop counts of 0 or less and floor the unread count', () => {
    const store = createNotificationStore();
    expect(store.getState().hydrated).toBe(false);
    store
      .getState()
      .applyCountsSnapshot({ unreadCount: -2, channelTagCounts: { a: 2, b: 0, c: -1 } });
    expect(store.getState()).toMatchObject({
      unreadCount: 0,
      channelTagCounts: { a: 2 },
      hydrated: true,
    });
  });

  it('setNotifications counts the unread items', () => {
    const store = createNotificationStore();
    store
      .getState()
      .setNotifications([
        notification('a', '2024-01-01T00:00:00Z'),
        notification('b', '2024-01-01T00:00:00Z', { isRead: true }),
        notification('c', '2024-01-01T00:00:00Z'),
      ]);
    expect(store.getState().unreadCount).toBe(2);
  });

  it('marking one item read keeps a set readAt, decrements its channel and the unread count', () => {
    const store = createNotificationStore();
    store.getState().applyCenterSnapshot({
      notifications: [
        notification('a', '2024-01-01T00:00:00Z', {
          channelId: 'c1',
          readAt: '2024-01-05T00:00:00Z',
        }),
        notification('b', '2024-01-01T00:00:00Z', { channelId: 'c1' }),
      ],
      channelTagCounts: { c1: 2 },
      unreadCount: 2,
    });
    store.getState().markNotificationAsRead('a');
    store.getState().markNotificationAsRead('a');
    store.getState().markNotificationAsRead('b');
    const [a, b] = store.getState().notifications;
    expect(a).toMatchObject({ isRead: true, readAt: '2024-01-05T00:00:00Z' });
    expect(b.isRead).toBe(true);
    expect(Number.isNaN(Date.parse(b.readAt ?? ''))).toBe(false);
    expect(store.getState().channelTagCounts).toEqual({});
    expect(store.getState().unreadCount).toBe(0);
  });

  it('marking a channel or conversation read changes only its items', () => {
    const store = createNotificationStore();
    store.getState().applyCenterSnapshot({
      notifications: [
        notification('a', '2024-01-01T00:00:00Z', { channelId: 'c1' }),
        notification('b', '2024-01-01T00:00:00Z', { channelId: 'c1' }),
        notification('c', '2024-01-01T00:00:00Z', { conversationId: 'v1' }),
        notification('d', '2024-01-01T00:00:00Z', { channelId: 'c2' }),
      ],
      channelTagCounts: { c1: 5, c2: 1 },
      unreadCount: 4,
    });
    store.getState().markChannelNotificationsAsRead('c1');
    expect(store.getState().unreadCount).toBe(2);
    expect(store.getState().channelTagCounts).toEqual({ c2: 1 });
    store.getState().markConversationNotificationsAsRead('v1');
    expect(store.getState().unreadCount).toBe(1);
    expect(store.getState().channelTagCounts).toEqual({ c2: 1 });
    store.getState().markAllNotificationsAsRead();
    expect(store.getState()).toMatchObject({ unreadCount: 0, channelTagCounts: {} });
    expect(store.getState().notifications.every((item) => item.isRead)).toBe(true);
  });

  it('removing an item leaves the counts', () => {
    const store = createNotificationStore();
    store.getState().setNotifications([notification('a', '2024-01-01T00:00:00Z')]);
    store.getState().removeNotification('a');
    expect(store.getState()).toMatchObject({ notifications: [], unreadCount: 1 });
  });
});
