import { describe, expect, test } from 'vitest';
import { translate, type Translate } from '../../core/i18n';
import { channel, notification, server } from '../../core/stores/testFixtures';
import type { NotificationItem } from '../../core/types';
import {
  badgeText,
  notificationContext,
  notificationHeadline,
  notificationInitial,
  notificationPreview,
} from './notificationEntry';

const t: Translate = (key, params) => translate('en', key, params);
const at = '2026-01-01T00:00:00Z';
const item = (extra: Partial<NotificationItem>) => notification('n1', at, extra);

describe('headline', () => {
  test.each<[string, Partial<NotificationItem>, string]>([
    ['a bare mention names someone', { type: 'channelTag' }, 'Someone mentioned you'],
    [
      'a blank title falls through',
      { type: 'reply', title: '  ', actorDisplayName: 'Ada' },
      'Ada replied to your message',
    ],
    [
      'a title wins, trimmed',
      { type: 'channelTag', title: '  Hello ', actorDisplayName: 'Ada' },
      'Hello',
    ],
    ['reaction', { type: 'reaction', actorDisplayName: 'Ada' }, 'Ada reacted to your message'],
    [
      'friend request',
      { type: 'friendRequest', actorDisplayName: 'Ada' },
      'Ada sent you a friend request',
    ],
    [
      'friend accepted',
      { type: 'friendAccepted', actorDisplayName: 'Ada' },
      'Ada accepted your request',
    ],
    [
      'conversation by name',
      { type: 'conversation', conversationName: 'Crew', actorDisplayName: 'Ada' },
      'Crew',
    ],
    [
      'conversation without name',
      { type: 'conversation', actorDisplayName: 'Ada' },
      'New conversation activity',
    ],
    ['call without name', { type: 'conversationVoicePing' }, 'Voice conversation invite'],
    ['other kinds show the actor', { type: 'system', actorDisplayName: 'Ada' }, 'Ada'],
    ['other kinds without actor', { type: 'system' }, 'New notification'],
  ])('%s', (_name, extra, expected) => {
    expect(notificationHeadline(item(extra), t)).toBe(expected);
  });
});

test('the preview takes the preview, then the body, then the kind’s own text', () => {
  expect(notificationPreview(item({ preview: ' hi ', body: 'body' }), t)).toBe('hi');
  expect(notificationPreview(item({ preview: ' ', body: ' body ' }), t)).toBe('body');
  expect(notificationPreview(item({ type: 'channelTag' }), t)).toBe(
    'Open the notification to see the latest chat details.',
  );
  expect(notificationPreview(item({ type: 'reply' }), t)).toBe(
    'Open the notification to see the details.',
  );
});

test('the context line names the place and the channel from the item or the held servers', () => {
  const held = {
    servers: [server('s1', { name: 'Guild' })],
    channels: { s1: [{ ...channel('c1', 's1'), name: 'general' }] },
  };
  expect(notificationContext(item({ serverId: 's1', channelId: 'c1' }), held)).toBe(
    'Guild • #general',
  );
  expect(
    notificationContext(item({ serverName: 'Own', channelName: 'news', serverId: 's1' }), held),
  ).toBe('Own • #news');
  expect(notificationContext(item({ conversationName: 'Crew', serverId: 's1' }), held)).toBe(
    'Crew',
  );
  expect(notificationContext(item({ serverId: 'gone', channelId: 'c1' }), held)).toBe(
    'Bilinmeyen sunucu',
  );
  expect(notificationInitial(item({ channelName: 'general' }), held)).toBe('G');
  expect(notificationInitial(item({}), held)).toBe('M');
});

test('the badge shows 99+ above 99', () => {
  expect([badgeText(1), badgeText(99), badgeText(100)]).toEqual(['1', '99', '99+']);
});
