import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore } from '../session/authStore';
import {
  channelMessageStore,
  conversationStore,
  friendsStore,
  notificationStore,
  readStateStore,
  realtimeStatusStore,
  serverStore,
  toastStore,
} from '../stores';
import type { ConversationSummary, Friend, ServiceNotification } from '../types';
import { joinChannel, joinServer } from './connection';
import { EVENT_HANDLERS } from './eventHandlers';
import { TYPING_INDICATOR_TTL_MS } from './refreshes';
import { getRealtimeGroups } from './state';
import {
  channel,
  flush,
  jsonResponse,
  member,
  message,
  OWN_ID,
  REST,
  server,
  setUpHarness,
  tearDownHarness,
  type FakeHub,
  type Harness,
} from './testKit';

let h: Harness;
let hub: FakeHub;

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  h = setUpHarness();
  const servers = serverStore.getState();
  servers.setServers([server('s1'), server('s2')]);
  servers.setChannels('s1', [
    channel('c1', 's1'),
    channel('c2', 's1'),
    channel('vc1', 's1', 'voice'),
  ]);
  servers.setChannels('s2', [channel('d1', 's2')]);
  servers.setMembers('s1', [member(OWN_ID), member('other')]);
  servers.setActiveServer('s1');
  await joinServer('s1');
  await joinChannel('c1');
  await flush();
  hub = h.hub();
  h.fetch.mockClear();
});

afterEach(() => {
  tearDownHarness();
  vi.useRealTimers();
});

function fetchedUrls(): string[] {
  return h.fetch.mock.calls.map(([url, init]) => `${init.method ?? 'GET'} ${url}`);
}

describe('registration', () => {
  it('registers all 33 events on every new connection', () => {
    expect(EVENT_HANDLERS).toHaveLength(33);
    expect(new Set(EVENT_HANDLERS.map(([name]) => name)).size).toBe(33);
    expect([...hub.handlers.keys()]).toEqual(EVENT_HANDLERS.map(([name]) => name));
  });
});

describe('channel messages', () => {
  it('appends a new message once', () => {
    hub.emit('NewMessage', message('m1', 'c1'));
    hub.emit('NewMessage', message('m1', 'c1'));
    expect(channelMessageStore.getState().messages.c1.map((m) => m.id)).toEqual(['m1']);
  });

  it.each([
    {
      name: 'own message elsewhere',
      author: OWN_ID,
      channelId: 'c2',
      atBottom: true,
      counted: false,
    },
    {
      name: 'on screen at the bottom',
      author: 'other',
      channelId: 'c1',
      atBottom: true,
      counted: false,
    },
    {
      name: 'on screen scrolled up',
      author: 'other',
      channelId: 'c1',
      atBottom: false,
      counted: true,
    },
    { name: 'another channel', author: 'other', channelId: 'c2', atBottom: true, counted: true },
  ])(
    'raises unread counts only for channels not in view: $name',
    ({ author, channelId, atBottom, counted }) => {
      readStateStore.getState().setViewportState('c1', atBottom);
      hub.emit('NewMessage', message('m1', channelId, { authorId: author }));
      expect(readStateStore.getState().counts[channelId] ?? 0).toBe(counted ? 1 : 0);
    },
  );

  it('sets the first-unread markers only when they are not set already', () => {
    hub.emit('NewMessage', message('m1', 'c2', { createdAt: '2024-05-01T10:00:00Z' }));
    hub.emit('NewMessage', message('m2', 'c2', { createdAt: '2024-05-01T10:05:00Z' }));
    const state = readStateStore.getState();
    expect(state.counts.c2).toBe(2);
    expect(state.firstUnreadMessageId.c2).toBe('m1');
    expect(state.firstUnreadAt.c2).toBe('2024-05-01T10:00:00Z');
  });

  it('updates, re-reacts and deletes held messages and ignores absent ones', () => {
    hub.emit('NewMessage', message('m1', 'c1'));
    hub.emit('NewMessage', message('m2', 'c1'));
    hub.emit('MessageUpdated', message('m1', 'c1', { content: 'edited' }));
    hub.emit('MessageReactionUpdated', {
      channelId: 'c1',
      messageId: 'm2',
      reactions: [{ key: 'unicode:👍', kind: 'unicode', count: 2, reactedByCurrentUser: false }],
    });
    hub.emit('MessageDeleted', { channelId: 'c1', messageId: 'missing' });
    hub.emit('MessageDeleted', { channelId: 'c1', messageId: 'm1' });
    const held = channelMessageStore.getState().messages.c1;
    expect(held.map((m) => m.id)).toEqual(['m2']);
    expect(held[0].reactions).toHaveLength(1);
  });
});

describe('typing', () => {
  it('shows a typer and removes the entry 3 s after the last event', async () => {
    const typing = () => realtimeStatusStore.getState().typing.c1 ?? [];
    const event = { channelId: 'c1', userId: 'u2', username: 'ayse', displayName: 'Ayşe' };
    hub.emit('TypingStarted', event);
    expect(typing()).toEqual([event]);
    await vi.advanceTimersByTimeAsync(2000);
    hub.emit('TypingStarted', event);
    await vi.advanceTimersByTimeAsync(2000);
    hub.emit('TypingStarted', event);
    expect(typing()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(TYPING_INDICATOR_TTL_MS - 1);
    expect(typing()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(typing()).toEqual([]);
  });

  it('files conversation typers under the conversation', () => {
    hub.emit('ConversationTypingStarted', {
      conversationId: 'v1',
      userId: 'u2',
      username: 'ayse',
      displayName: 'Ayşe',
    });
    expect(realtimeStatusStore.getState().typing.v1).toEqual([
      { channelId: 'v1', userId: 'u2', username: 'ayse', displayName: 'Ayşe' },
    ]);
  });
});

describe('people', () => {
  it('carries a profile update to every store that shows the user', () => {
    const friend: Friend = {
      userId: 'other',
      username: 'other',
      displayName: 'Old',
      avatarUrl: 'old.png',
      status: 'online',
      friendsSince: '2024-01-01T00:00:00Z',
    };
    friendsStore.setState({ friends: [friend] });
    hub.emit('NewMessage', message('m1', 'c1', { authorId: 'other' }));
    const summary: ConversationSummary = {
      id: 'v1',
      type: 'direct',
      members: [
        {
          userId: 'other',
          username: 'other',
          displayName: 'Old',
          avatarUrl: null,
          status: 'online',
          isOwner: false,
        },
      ],
      updatedAt: '2024-01-01T00:00:00Z',
    };
    conversationStore.getState().upsertConversationSummary(summary);

    hub.emit('UserProfileUpdated', {
      userId: 'other',
      displayName: 'New',
      avatarUrl: null,
      username: 'newname',
    });

    expect(serverStore.getState().members.s1.find((m) => m.userId === 'other')).toMatchObject({
      displayName: 'New',
      username: 'newname',
      avatarUrl: null,
    });
    expect(channelMessageStore.getState().messages.c1[0]).toMatchObject({
      authorDisplayName: 'New',
      authorUsername: 'newname',
    });
    expect(friendsStore.getState().friends[0]).toMatchObject({
      displayName: 'New',
      avatarUrl: null,
    });
    expect(conversationStore.getState().summaries.v1.members[0]).toMatchObject({
      displayName: 'New',
    });
    expect(h.voice.updateUserProfile).toHaveBeenCalledWith('other', {
      displayName: 'New',
      avatarUrl: null,
    });
    expect(authStore.getState().user?.displayName).toBe('Me');
  });

  it('updates the signed-in user for their own profile and keeps the user name when absent', () => {
    hub.emit('UserProfileUpdated', { userId: OWN_ID, displayName: 'Renamed', avatarUrl: 'a.png' });
    expect(authStore.getState().user).toMatchObject({
      displayName: 'Renamed',
      avatarUrl: 'a.png',
      username: 'me',
    });
    expect(JSON.parse(localStorage.getItem('user') ?? '{}')).toMatchObject({
      displayName: 'Renamed',
    });
  });

  it('applies presence to members and friends', () => {
    friendsStore.setState({
      friends: [
        { userId: 'other', username: 'o', displayName: 'O', status: 'online', friendsSince: '' },
      ],
    });
    hub.emit('FriendPresenceChanged', { userId: 'other', status: 'dnd' });
    expect(friendsStore.getState().friends[0].status).toBe('dnd');
    expect(serverStore.getState().members.s1[1].status).toBe('dnd');
    hub.emit('PresenceChanged', { userId: 'other', status: 'idle' });
    expect(serverStore.getState().members.s1[1].status).toBe('idle');
  });

  it('refreshes friends and the direct conversation after a friendship change', async () => {
    h.fetch.mockImplementation(async (url) =>
      url.endsWith('/friends')
        ? jsonResponse({
            friends: [
              { userId: 'f1', username: 'f', displayName: 'F', status: 'online', friendsSince: '' },
            ],
          })
        : jsonResponse({ id: 'v9', type: 'direct', members: [], updatedAt: '' }),
    );
    hub.emit('FriendshipUpdated', { directConversationId: 'v9' });
    await flush();
    expect(fetchedUrls()).toEqual([`GET ${REST}/friends`, `GET ${REST}/conversations/v9`]);
    expect(friendsStore.getState().friends.map((f) => f.userId)).toEqual(['f1']);
    expect(conversationStore.getState().summaries.v9).toBeDefined();
  });

  it('leaves the stores alone when a refresh fails', async () => {
    friendsStore.setState({
      friends: [
        { userId: 'f0', username: 'f', displayName: 'F', status: 'online', friendsSince: '' },
      ],
    });
    h.fetch.mockResolvedValueOnce(jsonResponse({ code: 'x' }, 500));
    hub.emit('UserBlockUpdated', {});
    h.fetch.mockResolvedValueOnce(null);
    hub.emit('UserBlockUpdated', {});
    h.fetch.mockResolvedValueOnce(new Response('not json', { status: 200 }));
    hub.emit('UserBlockUpdated', {});
    await flush();
    expect(h.fetch).toHaveBeenCalledTimes(3);
    expect(friendsStore.getState().friends.map((f) => f.userId)).toEqual(['f0']);
  });
});

describe('server structure', () => {
  it.each(['ChannelLayoutChanged', 'ServerRolesChanged', 'ServerMembersChanged', 'ServerUpdated'])(
    '%s reloads the server snapshot',
    async (event) => {
      hub.emit(event, { serverId: 's2' });
      await flush();
      expect(h.loadServerSnapshot).toHaveBeenCalledWith('s2');
    },
  );

  it('moves the selection to the first text channel when the selected one is gone', async () => {
    serverStore.getState().setActiveChannel('c2');
    serverStore.getState().setActiveTextChannel('c2');
    h.loadServerSnapshot.mockResolvedValue([channel('vc1', 's1', 'voice'), channel('c1', 's1')]);
    hub.emit('ChannelLayoutChanged', { serverId: 's1' });
    await flush();
    expect(serverStore.getState()).toMatchObject({
      activeChannelId: 'c1',
      activeTextChannelId: 'c1',
    });
  });

  it('leaves the selection alone for another server, and when the load fails', async () => {
    serverStore.getState().setActiveChannel('c2');
    serverStore.getState().setActiveTextChannel('c2');
    h.loadServerSnapshot.mockResolvedValue([channel('d1', 's2')]);
    hub.emit('ServerMembersChanged', { serverId: 's2' });
    h.loadServerSnapshot.mockRejectedValue(new Error('offline'));
    hub.emit('ServerUpdated', { serverId: 's1' });
    await flush();
    expect(serverStore.getState()).toMatchObject({
      activeChannelId: 'c2',
      activeTextChannelId: 'c2',
    });
  });
});

describe('losing a server', () => {
  it('ServerRemoved leaves voice, the hub groups and the store', async () => {
    h.voice.view.activeScope = 'channel';
    h.voice.view.activeChannelId = 'vc1';
    const mark = hub.calls.length;
    hub.emit('ServerRemoved', { serverId: 's1' });
    await flush();
    expect(h.voice.leaveVoiceChannel).toHaveBeenCalledTimes(1);
    expect(hub.methodsSince(mark)).toEqual(['LeaveChannel c1', 'LeaveServer s1']);
    expect(getRealtimeGroups()).toMatchObject({
      desiredServerIds: [],
      joinedServerIds: [],
      joinedChannelId: null,
    });
    expect(serverStore.getState()).toMatchObject({
      activeServerId: null,
      activeChannelId: null,
      activeTextChannelId: null,
    });
    expect(serverStore.getState().servers.map((s) => s.id)).toEqual(['s2']);
  });

  it('an active ban of the user does the same; other bans change nothing', async () => {
    const mark = hub.calls.length;
    hub.emit('ServerBanStateChanged', { serverId: 's1', userId: 'other', isActive: true });
    hub.emit('ServerBanStateChanged', { serverId: 's1', userId: OWN_ID, isActive: false });
    await flush();
    expect(serverStore.getState().servers).toHaveLength(2);
    expect(hub.methodsSince(mark)).toEqual([]);
    hub.emit('ServerBanStateChanged', { serverId: 's1', userId: OWN_ID, isActive: true });
    await flush();
    expect(serverStore.getState().servers.map((s) => s.id)).toEqual(['s2']);
    expect(h.voice.leaveVoiceChannel).not.toHaveBeenCalled();
  });

  it('PlatformAccessRevoked signs the user out', async () => {
    hub.emit('PlatformAccessRevoked');
    await flush();
    expect(authStore.getState()).toMatchObject({ user: null, isAuthenticated: false });
  });
});

describe('moderation of the user', () => {
  it('applies server mute to the own member and the voice session', () => {
    hub.emit('ServerMuteStateChanged', { serverId: 's1', isMuted: true });
    expect(serverStore.getState().members.s1[0].isMuted).toBe(true);
    expect(h.voice.syncServerVoiceMuteState).toHaveBeenCalledWith('s1', true);
    hub.emit('ServerTextMuteStateChanged', { serverId: 's1', isTextMuted: true });
    expect(serverStore.getState().members.s1[0].isTextMuted).toBe(true);
    hub.emit('ServerTimeoutStateChanged', {
      serverId: 's1',
      userId: 'other',
      timedOutUntil: '2030-01-01T00:00:00Z',
    });
    expect(serverStore.getState().members.s1[1].timedOutUntil).toBe('2030-01-01T00:00:00Z');
  });

  it('follows a forced voice move and reports a failed one', async () => {
    hub.emit('VoiceChannelMoveRequested', { fromChannelId: 'vc1', toChannelId: 'vc2' });
    expect(h.voice.joinVoiceChannel).not.toHaveBeenCalled();
    h.voice.view.activeChannelId = 'vc1';
    h.voice.joinVoiceChannel.mockRejectedValue(new Error('full'));
    hub.emit('VoiceChannelMoveRequested', { fromChannelId: 'vc1', toChannelId: 'vc2' });
    await flush();
    expect(h.voice.joinVoiceChannel).toHaveBeenCalledWith('vc2');
    expect(toastStore.getState().toasts).toEqual([
      expect.objectContaining({ type: 'error', message: 'signalr.voiceMoveFailed' }),
    ]);
  });
});

describe('notifications', () => {
  function notification(extra: Partial<ServiceNotification>): ServiceNotification {
    return {
      id: 'n1',
      type: 'user_tagged',
      actor: { userId: 'other', displayName: 'Other' },
      isRead: false,
      createdAt: '2024-05-01T10:00:00Z',
      ...extra,
    };
  }

  it('marks a notification for the channel on screen read at once and does not list it', async () => {
    hub.emit('NotificationCreated', notification({ channelId: 'c1' }));
    await flush();
    expect(notificationStore.getState().notifications).toEqual([]);
    expect(h.fetch).toHaveBeenCalledWith(
      `${REST}/notifications/read`,
      expect.objectContaining({
        method: 'POST',
        body: JSON.stringify({ notificationIds: ['n1'] }),
      }),
      { minValiditySeconds: 30 },
    );
    expect(h.offerDesktopNotification).not.toHaveBeenCalled();
  });

  it('does the same for the conversation on screen', async () => {
    conversationStore.getState().setActiveConversation('v1');
    hub.emit(
      'NotificationCreated',
      notification({ type: 'conversation_message_received', conversationId: 'v1' }),
    );
    await flush();
    expect(notificationStore.getState().notifications).toEqual([]);
    expect(fetchedUrls()).toEqual([`POST ${REST}/notifications/read`]);
  });

  it('lists, counts and offers a notification for another channel', async () => {
    hub.emit('NotificationCreated', notification({ channelId: 'c2' }));
    await flush();
    const state = notificationStore.getState();
    expect(state.notifications.map((n) => n.id)).toEqual(['n1']);
    expect(state.unreadCount).toBe(1);
    expect(h.offerDesktopNotification).toHaveBeenCalledWith(expect.objectContaining({ id: 'n1' }));
    expect(h.fetch).not.toHaveBeenCalled();
  });

  it('refreshes friends for friend notifications', async () => {
    hub.emit(
      'NotificationCreated',
      notification({ type: 'friend_request_received', friendshipId: 'f1' }),
    );
    await flush();
    expect(fetchedUrls()).toEqual([`GET ${REST}/friends`]);
  });

  it('ignores notifications caused by the user', async () => {
    hub.emit(
      'NotificationCreated',
      notification({ channelId: 'c2', actor: { userId: OWN_ID, displayName: 'Me' } }),
    );
    await flush();
    expect(notificationStore.getState().notifications).toEqual([]);
    expect(h.offerDesktopNotification).not.toHaveBeenCalled();
  });

  it('applies count snapshots, normalising what it cannot read', () => {
    hub.emit('NotificationCountsUpdated', {
      unreadCount: 4,
      channelTagCounts: [{ channelId: 'c2', count: 2 }, { channelId: 5 }],
    });
    expect(notificationStore.getState()).toMatchObject({
      unreadCount: 4,
      channelTagCounts: { c2: 2 },
    });
    hub.emit('NotificationCountsUpdated', {
      unreadCount: 'many',
      channelTagCounts: { c2: 0, c1: 3 },
    });
    expect(notificationStore.getState()).toMatchObject({
      unreadCount: 0,
      channelTagCounts: { c1: 3 },
    });
  });
});

describe('conversations and voice', () => {
  it('applies conversation messages', () => {
    const base = { ...message('m1', 'x'), conversationId: 'v1' };
    hub.emit('ConversationMessageCreated', base);
    hub.emit('ConversationMessageCreated', base);
    hub.emit('ConversationMessageUpdated', { ...base, content: 'edited' });
    expect(conversationStore.getState().messages.v1).toEqual([
      expect.objectContaining({ id: 'm1', content: 'edited' }),
    ]);
    hub.emit('ConversationMessageDeleted', { conversationId: 'v1', messageId: 'm1' });
    expect(conversationStore.getState().messages.v1).toEqual([]);
  });

  it('keeps voice channel membership and the own room in step', () => {
    h.voice.view.activeScope = 'channel';
    h.voice.view.activeChannelId = 'vc1';
    hub.emit('VoiceStateChanged', { action: 'joined', channelId: 'vc1', userId: 'u2' });
    const participant = {
      userId: 'u2',
      displayName: 'u2',
      avatarUrl: null,
      isMuted: false,
      isSpeaking: false,
      isScreenSharing: false,
      screenShareLabel: null,
    };
    expect(h.voice.upsertChannelParticipant).toHaveBeenCalledWith('vc1', participant);
    expect(h.voice.addParticipant).toHaveBeenCalledWith(participant);
    hub.emit('VoiceStateChanged', { action: 'left', channelId: 'vc9', userId: 'u2' });
    expect(h.voice.removeChannelParticipant).toHaveBeenCalledWith('vc9', 'u2');
    expect(h.voice.removeParticipant).not.toHaveBeenCalled();
  });

  it('touches the own call only when the session is that conversation', () => {
    h.voice.view.activeScope = 'channel';
    h.voice.view.activeChannelId = 'vc1';
    hub.emit('ConversationVoiceStateChanged', {
      action: 'joined',
      conversationId: 'v1',
      userId: 'u2',
      displayName: 'U',
    });
    expect(h.voice.upsertConversationParticipant).toHaveBeenCalledWith(
      'v1',
      expect.objectContaining({ displayName: 'U' }),
    );
    expect(h.voice.addParticipant).not.toHaveBeenCalled();
    Object.assign(h.voice.view, {
      activeScope: 'conversation',
      activeChannelId: null,
      activeConversationId: 'v1',
    });
    hub.emit('ConversationVoiceStateChanged', {
      action: 'left',
      conversationId: 'v1',
      userId: 'u2',
    });
    expect(h.voice.removeParticipant).toHaveBeenCalledWith('u2');
  });

  it("invites to a call with fallback names, and ignores the user's own ping", async () => {
    hub.emit('ConversationVoicePingReceived', { conversationId: 'v1', actorUserId: OWN_ID });
    hub.emit('ConversationVoicePingReceived', {
      conversationId: 'v1',
      actorUserId: 'u2',
      actorDisplayName: '  ',
      conversationName: '',
    });
    await flush();
    expect(fetchedUrls()).toEqual([`GET ${REST}/conversations/v1`]);
    expect(h.voice.refreshConversationVoiceParticipants).toHaveBeenCalledTimes(1);
    expect(toastStore.getState().toasts.map((t) => t.message)).toEqual([
      'signalr.voicePingInvite {"actor":"common.unknown","label":"signalr.voicePingDefaultLabel"}',
    ]);
  });
});

describe('malformed payloads', () => {
  const payloads: unknown[] = [
    undefined,
    null,
    42,
    'text',
    [],
    {},
    { serverId: 5, userId: {}, channelId: [] },
  ];

  it.each(EVENT_HANDLERS.map(([name]) => name))('%s never throws', async (name) => {
    h.fetch.mockResolvedValue(new Response('<html>', { status: 200 }));
    for (const payload of payloads) {
      expect(() => hub.emit(name, payload)).not.toThrow();
    }
    await flush();
    expect(serverStore.getState().servers).toHaveLength(name === 'PlatformAccessRevoked' ? 0 : 2);
  });
});
