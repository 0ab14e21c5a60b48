import { describe, expect, it } from 'vitest';
import {
  notificationCategory,
  parseChannelTagCounts,
  parseNotificationList,
  toNotificationItem,
  toNotificationItems,
  type ServiceNotification,
} from './notifications';
import { normalizePresence, presenceDisplay } from './presence';

describe('presence', () => {
  it.each([
    ['online', 'presence.online', '#7bd3ff'],
    ['idle', 'presence.idle', '#f6c760'],
    ['dnd', 'presence.dnd', '#ff8f8f'],
    ['offline', 'presence.offline', '#8e97ab'],
    ['invisible', 'presence.offline', '#8e97ab'],
    ['ONLINE', 'presence.offline', '#8e97ab'],
    [undefined, 'presence.offline', '#8e97ab'],
  ])('%s shows %s in %s', (value, key, color) => {
    expect(presenceDisplay(value)).toEqual({ key, color });
  });

  it('normalises unknown values to offline', () => {
    expect(normalizePresence('away')).toBe('offline');
    expect(normalizePresence('dnd')).toBe('dnd');
  });
});

describe('notification conversion', () => {
  const service: ServiceNotification & { extra: string } = {
    id: 'n1',
    type: 'reply_received',
    serverId: 's1',
    channelId: 'c1',
    actor: { userId: 'u1', displayName: 'Ann', avatarUrl: 'a.png' },
    title: 'Title',
    body: 'Body text',
    isRead: false,
    createdAt: '2024-01-01T00:00:00Z',
    readAt: null,
    extra: 'kept',
  };

  it('flattens the actor, keeps the raw type and copies the body into the preview', () => {
    const item = toNotificationItem(service);
    expect(item).toMatchObject({
      type: 'reply',
      rawType: 'reply_received',
      actorId: 'u1',
      actorDisplayName: 'Ann',
      actorAvatarUrl: 'a.png',
      preview: 'Body text',
      body: 'Body text',
      serverId: 's1',
      messageId: null,
      conversationId: null,
      extra: 'kept',
    });
    expect(item).not.toHaveProperty('actor');
  });

  it('an absent actor gives null actor fields', () => {
    const item = toNotificationItem({ ...service, actor: null });
    expect([item.actorId, item.actorDisplayName, item.actorAvatarUrl]).toEqual([null, null, null]);
  });

  it.each([
    ['user_tagged', 'channelTag'],
    ['role_tagged', 'channelTag'],
    ['reply_received', 'reply'],
    ['message_reacted', 'reaction'],
    ['conversation_message_reacted', 'reaction'],
    ['friend_request_received', 'friendRequest'],
    ['friend_request_accepted', 'friendAccepted'],
    ['conversation_message_received', 'conversation'],
    ['conversation_member_added', 'conversation'],
    ['conversation_voice_ping', 'conversationVoicePing'],
    ['server_boosted', 'system'],
    ['toString', 'system'],
    [42, 'system'],
  ])('type %s is category %s', (type, category) => {
    expect(notificationCategory(type)).toBe(category);
  });

  it.each([
    ['a bare list', [service], 1],
    ['an object with a list', { notifications: [service, 'junk', { noId: true }] }, 1],
    ['an object without a list', { notifications: 'x' }, 0],
    ['null', null, 0],
    ['a number', 7, 0],
    ['text', 'notifications', 0],
  ])('a list response given as %s yields %i items', (_name, response, count) => {
    expect(parseNotificationList(response)).toHaveLength(count);
    expect(toNotificationItems(response)).toHaveLength(count);
  });
});

describe('channel tag counts', () => {
  it.each([
    [
      'a list of pairs',
      [
        { channelId: 'a', count: 2 },
        { channelId: 'b', count: 0 },
        { channelId: 5, count: 3 },
        { channelId: 'c', count: '4' },
        null,
        { channelId: 'd', count: 1 },
      ],
      { a: 2, d: 1 },
    ],
    ['an object with the field', { channelTagCounts: { a: 3, b: -1, c: 'x' } }, { a: 3 }],
    ['a nested list', { channelTagCounts: [{ channelId: 'a', count: 5 }] }, { a: 5 }],
    ['a plain map', { a: 1, b: null, c: 0, d: Number.NaN }, { a: 1 }],
    ['null', null, {}],
    ['text', 'x', {}],
  ])('%s', (_name, response, expected) => {
    expect(parseChannelTagCounts(response)).toEqual(expected);
  });
});
