import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { resetSessionEndState } from './client';
import { authApi } from './endpoints/auth';
import { conversationApi } from './endpoints/conversation';
import { friendsApi } from './endpoints/friends';
import { inviteApi } from './endpoints/invite';
import { legalApi } from './endpoints/legal';
import { linkPreviewApi } from './endpoints/linkPreview';
import { ENDLESS_MUTE_MS, messageApi, mutedUntilValue } from './endpoints/message';
import { notificationApi } from './endpoints/notification';
import { serverApi } from './endpoints/server';
import { userApi } from './endpoints/user';
import {
  installFakeFetch,
  json,
  makeToken,
  storeSession,
  TEST_USER,
  type FakeRoute,
} from './testSupport';
import { resetTokenState } from './tokens';

beforeEach(() => {
  localStorage.clear();
  resetTokenState();
  resetSessionEndState();
  storeSession(makeToken(3600));
});

afterEach(() => vi.unstubAllGlobals());

interface Expected {
  method: string;
  path: string;
  query?: Record<string, string>;
  body?: unknown;
}

const grant = { user: TEST_USER, accessToken: makeToken(3600), refreshToken: 'r' };

describe('endpoint table', () => {
  test.each<[string, () => Promise<unknown>, Expected]>([
    [
      'first member directory page: limit 120, no cursor',
      () => serverApi.getMemberDirectoryPage('s1'),
      { method: 'GET', path: '/servers/s1/members/directory', query: { limit: '120' } },
    ],
    [
      'later member directory page',
      () => serverApi.getMemberDirectoryPage('s1', { limit: 40, cursor: 'next-1' }),
      {
        method: 'GET',
        path: '/servers/s1/members/directory',
        query: { limit: '40', cursor: 'next-1' },
      },
    ],
    [
      'register leaves out a blank display name',
      () =>
        authApi.register({
          username: 'alex',
          displayName: '   ',
          email: 'a@example.test',
          password: 'secret-pass',
          acceptedLegalDocuments: [{ slug: 'terms', version: '3' }],
        }),
      {
        method: 'POST',
        path: '/auth/register',
        body: {
          username: 'alex',
          email: 'a@example.test',
          password: 'secret-pass',
          acceptedLegalDocuments: [{ slug: 'terms', version: '3' }],
        },
      },
    ],
    [
      'register trims the display name',
      () =>
        authApi.register({
          username: 'alex',
          displayName: ' Alex ',
          email: 'a@example.test',
          password: 'secret-pass',
          acceptedLegalDocuments: [],
        }),
      {
        method: 'POST',
        path: '/auth/register',
        body: {
          username: 'alex',
          displayName: 'Alex',
          email: 'a@example.test',
          password: 'secret-pass',
          acceptedLegalDocuments: [],
        },
      },
    ],
    [
      'login',
      () => authApi.login('alex@example.test', 'pw'),
      {
        method: 'POST',
        path: '/auth/login',
        body: { identifier: 'alex@example.test', password: 'pw' },
      },
    ],
    [
      'handoff exchange',
      () => authApi.exchangeHandoff('code-1'),
      { method: 'POST', path: '/auth/handoff/exchange', body: { code: 'code-1' } },
    ],
    [
      'revoke other sessions sends an empty object',
      () => authApi.revokeOtherSessions(),
      { method: 'POST', path: '/auth/sessions/revoke-others', body: {} },
    ],
    [
      'mark one notification read',
      () => notificationApi.markAsRead('n1'),
      { method: 'POST', path: '/notifications/read', body: { notificationIds: ['n1'] } },
    ],
    [
      'mark a channel read',
      () => notificationApi.markChannelAsRead('c1'),
      { method: 'POST', path: '/notifications/read', body: { channelId: 'c1' } },
    ],
    [
      'mark a conversation read',
      () => notificationApi.markConversationAsRead('v1'),
      { method: 'POST', path: '/notifications/read', body: { conversationId: 'v1' } },
    ],
    [
      'mark everything read',
      () => notificationApi.markAllAsRead(),
      { method: 'POST', path: '/notifications/read', body: { markAll: true } },
    ],
    [
      'newest channel page',
      () => messageApi.getMessages('c1'),
      { method: 'GET', path: '/channels/c1/messages', query: { limit: '50' } },
    ],
    [
      'older conversation page',
      () => conversationApi.getMessages('v1', { before: 'm9', limit: 20 }),
      { method: 'GET', path: '/conversations/v1/messages', query: { before: 'm9', limit: '20' } },
    ],
    [
      'jump context',
      () => messageApi.getMessageContext('c1', 'm1'),
      {
        method: 'GET',
        path: '/channels/c1/messages/m1/context',
        query: { before: '25', after: '25' },
      },
    ],
    [
      'search sends only what is set',
      () => messageApi.search('c1', { q: 'from:alex hi', authorId: null }),
      { method: 'GET', path: '/channels/c1/messages/search', query: { q: 'from:alex hi' } },
    ],
    [
      'unmute a channel',
      () => messageApi.setMute('c1', null),
      { method: 'PUT', path: '/channels/c1/mute', body: { mutedUntil: null } },
    ],
    [
      'remove own reaction carries the emoji as body',
      () => messageApi.removeReaction('c1', 'm1', { unicodeEmoji: '👍' }),
      {
        method: 'DELETE',
        path: '/channels/c1/messages/m1/reactions/me',
        body: { unicodeEmoji: '👍' },
      },
    ],
    [
      'reaction details take the emoji as query',
      () => conversationApi.getReactionDetails('v1', 'm1', { customEmojiId: 'e1' }),
      {
        method: 'GET',
        path: '/conversations/v1/messages/m1/reactions/details',
        query: { customEmojiId: 'e1' },
      },
    ],
    [
      'group conversation without a name',
      () => conversationApi.createGroupConversation(['u1', 'u2'], '  '),
      { method: 'POST', path: '/conversations/group', body: { memberUserIds: ['u1', 'u2'] } },
    ],
    [
      'channel message with a reply, a dismissed preview and no attachments',
      () =>
        messageApi.send('c1', { content: 'hi', replyToMessageId: 'm0', suppressLinkPreview: true }),
      {
        method: 'POST',
        path: '/channels/c1/messages',
        body: { content: 'hi', replyToMessageId: 'm0', attachments: [], suppressLinkPreview: true },
      },
    ],
    [
      'a poll',
      () =>
        messageApi.send('c1', {
          content: '',
          poll: { question: 'Q?', options: ['a', 'b'], multipleChoice: false, durationHours: 24 },
        }),
      {
        method: 'POST',
        path: '/channels/c1/messages',
        body: {
          content: '',
          replyToMessageId: null,
          attachments: [],
          poll: { question: 'Q?', options: ['a', 'b'], multipleChoice: false, durationHours: 24 },
        },
      },
    ],
    [
      'vanity code trimmed and lower-cased',
      () => serverApi.setVanityCode('s1', '  My-Code '),
      { method: 'PUT', path: '/servers/s1/vanity', body: { code: 'my-code' } },
    ],
    [
      'vanity code removed',
      () => serverApi.setVanityCode('s1', null),
      { method: 'PUT', path: '/servers/s1/vanity', body: { code: null } },
    ],
    [
      'a 24-hour invite',
      () => serverApi.createInvite('s1', false),
      {
        method: 'POST',
        path: '/servers/s1/invites',
        body: { expiresInHours: 24, isUnlimited: false },
      },
    ],
    [
      'an unlimited invite',
      () => serverApi.createInvite('s1', true),
      {
        method: 'POST',
        path: '/servers/s1/invites',
        body: { expiresInHours: null, isUnlimited: true },
      },
    ],
    [
      'a ban',
      () => serverApi.applyMemberBan('s1', 'u1', null),
      { method: 'PUT', path: '/servers/s1/members/u1/ban', body: { reason: null, isActive: true } },
    ],
    [
      'profile update clears empty fields',
      () => userApi.updateMe({ displayName: ' Alex ', aboutMe: '   ', pronouns: ' they ' }),
      {
        method: 'PATCH',
        path: '/users/me',
        body: { displayName: 'Alex', clearAboutMe: true, pronouns: 'they' },
      },
    ],
    [
      'presence update',
      () => userApi.updateMe({ status: 'dnd' }),
      { method: 'PATCH', path: '/users/me', body: { status: 'dnd' } },
    ],
    [
      'note is trimmed',
      () => userApi.saveNote('u1', '  nice  '),
      { method: 'PUT', path: '/users/u1/note', body: { content: 'nice' } },
    ],
    [
      'command input is trimmed',
      () => messageApi.executeCommand('c1', 'cmd1', ' /roll 2d6 '),
      {
        method: 'POST',
        path: '/channels/c1/interactions/commands',
        body: { commandId: 'cmd1', rawInput: '/roll 2d6' },
      },
    ],
    [
      'friend search',
      () => friendsApi.search('al'),
      { method: 'GET', path: '/friends/search', query: { q: 'al' } },
    ],
    [
      'invite codes from outside are encoded in the path',
      () => inviteApi.get('ab/../c'),
      { method: 'GET', path: '/invites/ab%2F..%2Fc' },
    ],
  ])('%s', async (_label, invoke, expected) => {
    const route: FakeRoute = (call) =>
      call.path.startsWith('/auth/') && call.path !== '/auth/sessions/revoke-others'
        ? json(200, grant)
        : json(200, {});
    const { calls } = installFakeFetch(route);
    await invoke();
    expect(calls).toHaveLength(1);
    const [call] = calls;
    expect(call.method).toBe(expected.method);
    expect(call.path).toBe(expected.path);
    expect(call.query).toEqual(expected.query ?? {});
    expect(call.body).toEqual(expected.body);
  });

  test('a mute without end lasts a hundred years from now', async () => {
    const { calls } = installFakeFetch(() => json(200, {}));
    const before = Date.now();
    await messageApi.setMute('c1', 'forever');
    const sent = Date.parse((calls[0].body as { mutedUntil: string }).mutedUntil);
    expect(sent - before).toBeGreaterThanOrEqual(ENDLESS_MUTE_MS);
    expect(sent - Date.now()).toBeLessThanOrEqual(ENDLESS_MUTE_MS);
    expect(mutedUntilValue('forever', 0)).toBe(new Date(100 * 365 * 86_400_000).toISOString());
    expect(mutedUntilValue('2030-01-01T00:00:00.000Z')).toBe('2030-01-01T00:00:00.000Z');
  });

  test('the session calls send the stored refresh token, and leave the header out without one', async () => {
    const { calls } = installFakeFetch(() => json(200, []));
    await authApi.getSessions();
    localStorage.removeItem('refreshToken');
    await authApi.getSessions();
    expect(calls[0].headers.get('X-Refresh-Token')).toBe('refresh-1');
    expect(calls[1].headers.has('X-Refresh-Token')).toBe(false);
  });
});

describe('answers that are normalised', () => {
  test('a sign-in answer without tokens is an error, not a session', async () => {
    installFakeFetch(() => json(200, { user: TEST_USER }));
    await expect(authApi.login('alex', 'pw')).rejects.toMatchObject({ kind: 'invalid-response' });
  });

  test.each([
    [{ unreadCount: 4 }, 4],
    [{ unreadCount: '4' }, 0],
    [{}, 0],
    [null, 0],
  ])('unread count of %j reads %d', async (answer, expected) => {
    installFakeFetch(() => json(200, answer));
    await expect(notificationApi.getUnreadCount()).resolves.toBe(expected);
  });

  test('the notification centre loads its three parts and fails when any fails', async () => {
    installFakeFetch((call) => {
      if (call.path === '/notifications')
        return json(200, [
          {
            id: 'n1',
            type: 'user_tagged',
            isRead: false,
            createdAt: '2024-01-01T00:00:00Z',
            actor: { userId: 'u9', displayName: 'Kim' },
          },
        ]);
      if (call.path === '/notifications/unread-count') return json(200, { unreadCount: 1 });
      return json(200, [
        { channelId: 'c1', count: 2 },
        { channelId: 'c2', count: 0 },
      ]);
    });
    const center = await notificationApi.getCenter();
    expect(center.unreadCount).toBe(1);
    expect(center.channelTagCounts).toEqual({ c1: 2 });
    expect(center.notifications[0]).toMatchObject({ id: 'n1', type: 'channelTag', actorId: 'u9' });

    installFakeFetch((call) =>
      call.path === '/notifications/unread-count' ? json(500, {}) : json(200, []),
    );
    await expect(notificationApi.getCenter()).rejects.toMatchObject({ status: 500 });
  });

  test.each([
    ['a bare list', [{ id: 'm1' }]],
    ['an object with messages', { messages: [{ id: 'm1' }] }],
    ['an object with items', { items: [{ id: 'm1' }] }],
  ])('pins arrive as %s', async (_label, answer) => {
    installFakeFetch(() => json(200, answer));
    await expect(messageApi.getPins('c1')).resolves.toEqual([{ id: 'm1' }]);
  });

  test('pin answers the message, or null when the answer is empty', async () => {
    installFakeFetch(() => new Response(null, { status: 204 }));
    await expect(messageApi.pin('c1', 'm1')).resolves.toBeNull();
  });

  test('voice grants fill the rights that are absent', async () => {
    installFakeFetch(() => json(200, { token: 't', url: 'wss://media', participants: [] }));
    await expect(messageApi.joinVoice('c1')).resolves.toMatchObject({
      canPublishMicrophone: true,
      canShareScreen: true,
    });
    await expect(conversationApi.joinVoice('v1')).resolves.toMatchObject({
      canPublishMicrophone: true,
      canShareScreen: false,
    });
    installFakeFetch(() =>
      json(200, {
        token: 't',
        url: 'wss://media',
        canPublishMicrophone: false,
        canShareScreen: true,
      }),
    );
    await expect(conversationApi.joinVoice('v1')).resolves.toMatchObject({
      canPublishMicrophone: false,
      canShareScreen: true,
      participants: [],
    });
  });

  test('the agreement catalog drops documents that cannot be accepted', async () => {
    installFakeFetch(() =>
      json(200, {
        documents: [
          { slug: 'terms', version: '2', title: 'Terms', requiredForRegistration: true },
          { title: 'No slug' },
          'junk',
        ],
      }),
    );
    const catalog = await legalApi.getCatalog();
    expect(catalog.documents).toHaveLength(1);
    expect(catalog.documents[0]).toMatchObject({ slug: 'terms', sections: [], summary: '' });
  });

  test('a link preview answer of null reads as no preview', async () => {
    installFakeFetch(() => json(200, null));
    await expect(linkPreviewApi.resolve('https://example.test')).resolves.toBeNull();
  });
});
