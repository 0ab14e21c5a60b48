import { beforeEach, describe, expect, test, vi } from 'vitest';
import {
  channelMessageStore,
  conversationStore,
  friendsStore,
  notificationStore,
  readStateStore,
  serverStore,
  workspaceStore,
} from '../stores';
import { notification } from '../stores/testFixtures';
import { createShellNavigation, type ShellNavigation } from './navigation';
import { shellPageStore } from './pageStore';
import {
  apiFailure,
  createFakeServices,
  createFakeWorld,
  member,
  resetStores,
  server,
  settle,
  summary,
  textChannel,
  toastTexts,
  voiceChannel,
  type FakeServices,
  type FakeWorld,
} from './testKit';

let world: FakeWorld;
let services: FakeServices;
let nav: ShellNavigation;

const alpha = server('s-alpha', { name: 'Alpha' });
const beta = server('s-beta', { name: 'Beta' });

beforeEach(() => {
  resetStores();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  world = createFakeWorld();
  world.servers = [alpha, beta];
  world.channels = {
    's-alpha': [
      voiceChannel('a-voice', 's-alpha'),
      textChannel('a-general', 's-alpha'),
      textChannel('a-random', 's-alpha'),
    ],
    's-beta': [textChannel('b-main', 's-beta')],
  };
  world.members = { 's-alpha': [member('me'), member('u-ann')], 's-beta': [member('me')] };
  services = createFakeServices(world);
  nav = createShellNavigation(() => services);
  serverStore.getState().setServers([alpha, beta]);
});

describe('select server', () => {
  test('selects, joins the group, loads the structure and picks the first text channel', async () => {
    workspaceStore.getState().setActiveWorkspace('friends');
    await nav.selectServer('s-alpha');
    const state = serverStore.getState();
    expect(services.voice.clearViewedScreenShare).toHaveBeenCalled();
    expect(workspaceStore.getState().activeWorkspace).toBe('server');
    expect(state.activeServerId).toBe('s-alpha');
    expect(services.realtime.joinServer).toHaveBeenCalledWith('s-alpha');
    expect(state.channels['s-alpha']).toHaveLength(3);
    // The first text channel in the service's order, not the voice channel before it.
    expect(state.activeTextChannelId).toBe('a-general');
    expect(state.activeChannelId).toBe('a-general');
  });

  test('keeps a channel chosen while the structure loaded when it is in the list', async () => {
    const selecting = nav.selectServer('s-alpha');
    serverStore.getState().setActiveTextChannel('a-random');
    serverStore.getState().setActiveChannel('a-random');
    await selecting;
    expect(serverStore.getState().activeChannelId).toBe('a-random');
    expect(serverStore.getState().activeTextChannelId).toBe('a-random');
  });

  test('a failed structure load leaves the server selected without a toast', async () => {
    world.failing.add('snapshot:s-beta');
    await nav.selectServer('s-beta');
    expect(serverStore.getState().activeServerId).toBe('s-beta');
    expect(serverStore.getState().activeChannelId).toBeNull();
    expect(toastTexts()).toEqual([]);
  });

  test('a slow load does not change the channel after another server was selected', async () => {
    const first = nav.selectServer('s-alpha');
    serverStore.getState().setActiveServer('s-beta');
    await first;
    expect(serverStore.getState().activeServerId).toBe('s-beta');
    expect(serverStore.getState().activeChannelId).toBeNull();
  });
});

describe('select channel', () => {
  beforeEach(async () => {
    await nav.selectServer('s-alpha');
  });

  test('a text channel clears its unread marks and becomes both selections', async () => {
    readStateStore.getState().incrementFromMessage('a-random', 'm1', '2024-01-01T00:00:00Z');
    notificationStore.getState().applyCenterSnapshot({
      notifications: [notification('n1', '2024-01-02T00:00:00Z', { channelId: 'a-random' })],
      channelTagCounts: { 'a-random': 1 },
      unreadCount: 1,
    });
    const target = world.channels['s-alpha'][2];
    nav.selectChannel(target);
    expect(readStateStore.getState().counts['a-random']).toBe(0);
    expect(notificationStore.getState().unreadCount).toBe(0);
    expect(services.api.notifications.markChannelAsRead).toHaveBeenCalledWith('a-random');
    expect(serverStore.getState().activeTextChannelId).toBe('a-random');
    expect(serverStore.getState().activeChannelId).toBe('a-random');
  });

  test('a failing read mark on the service is ignored', async () => {
    services.api.notifications.markChannelAsRead.mockRejectedValueOnce(apiFailure(undefined, 500));
    nav.selectChannel(world.channels['s-alpha'][2]);
    await settle();
    expect(serverStore.getState().activeChannelId).toBe('a-random');
    expect(toastTexts()).toEqual([]);
  });

  test('a voice channel becomes the active channel and is joined; the text channel stays', () => {
    nav.selectChannel(world.channels['s-alpha'][0]);
    expect(serverStore.getState().activeChannelId).toBe('a-voice');
    expect(serverStore.getState().activeTextChannelId).toBe('a-general');
    expect(services.voice.joinVoiceChannel).toHaveBeenCalledWith('a-voice');
  });

  test('leaving voice returns to the active text channel, or the first when it is gone', async () => {
    nav.selectChannel(world.channels['s-alpha'][2]);
    nav.selectChannel(world.channels['s-alpha'][0]);
    await nav.leaveVoiceChannel();
    expect(serverStore.getState().activeChannelId).toBe('a-random');
    expect(services.voice.leaveVoiceChannel).toHaveBeenCalled();

    serverStore.getState().setActiveTextChannel('deleted');
    serverStore.getState().setActiveChannel('a-voice');
    await nav.leaveVoiceChannel();
    expect(serverStore.getState().activeChannelId).toBe('a-general');
  });
});

describe('social selection', () => {
  test('home selects the newest conversation only when nothing is selected', () => {
    conversationStore
      .getState()
      .setConversationSummaries([
        summary('old', { lastMessageAt: '2024-01-01T00:00:00Z' }),
        summary('new', { lastMessageAt: null, updatedAt: '2024-03-01T00:00:00Z' }),
      ]);
    nav.selectHome();
    expect(workspaceStore.getState().activeWorkspace).toBe('friends');
    expect(workspaceStore.getState().selectedConversationId).toBe('new');

    workspaceStore.getState().setSelectedConversationId('old');
    workspaceStore.getState().setActiveWorkspace('server');
    nav.selectHome();
    expect(workspaceStore.getState().selectedConversationId).toBe('old');
  });

  test('a direct message opens the friend conversation, else a direct contact', () => {
    friendsStore.getState().applyOverview({
      ...world.overview,
      friends: [
        {
          userId: 'u-ann',
          username: 'ann',
          displayName: 'Ann',
          status: 'idle',
          directConversationId: 'dm-ann',
          friendsSince: '2024-01-01T00:00:00Z',
        },
      ],
    });
    nav.openDirectMessage({ userId: 'u-ann', username: 'ann', displayName: 'Ann' });
    expect(workspaceStore.getState().selectedConversationId).toBe('dm-ann');

    serverStore.getState().setMembers('s-alpha', [member('u-bob')]);
    serverStore.getState().setMembers('s-beta', [member('u-bob')]);
    nav.openDirectMessage({
      userId: 'u-bob',
      username: 'bob',
      displayName: 'Bob',
      status: 'weird',
    });
    const contact = workspaceStore.getState().selectedDirectContact;
    expect(contact).toMatchObject({
      userId: 'u-bob',
      isFriend: false,
      status: 'offline',
      directConversationId: null,
      sharedServerLabel: 'Alpha ve Beta',
    });
    expect(workspaceStore.getState().selectedConversationId).toBeNull();
  });
});

describe('invite person to server', () => {
  const ann = { userId: 'u-ann', username: 'ann', displayName: 'Ann' };
  const carl = { userId: 'u-carl', username: 'carl', displayName: 'Carl' };

  test('a person already in the server gets no invite', async () => {
    await nav.invitePersonToServer(ann, alpha);
    expect(services.api.servers.getMembers).toHaveBeenCalledWith('s-alpha');
    expect(serverStore.getState().members['s-alpha']).toHaveLength(2);
    expect(services.api.servers.sendDirectInvite).not.toHaveBeenCalled();
    expect(toastTexts()).toEqual(['info: Ann is already in Alpha']);
  });

  test('sends the invite and opens the conversation that carries it', async () => {
    world.conversations = [summary('dm-new')];
    await nav.invitePersonToServer(carl, alpha);
    expect(services.api.servers.sendDirectInvite).toHaveBeenCalledWith('s-alpha', 'u-carl');
    expect(services.api.friends.getOverview).toHaveBeenCalled();
    expect(conversationStore.getState().summaries['dm-new']).toBeDefined();
    expect(workspaceStore.getState().activeWorkspace).toBe('friends');
    expect(workspaceStore.getState().selectedConversationId).toBe('dm-new');
    expect(toastTexts()).toEqual(['success: Alpha invite was sent to Carl']);
  });

  test('a failure shows the fallback text and reaches the caller', async () => {
    services.api.servers.sendDirectInvite.mockRejectedValueOnce(apiFailure(undefined, 500));
    await expect(nav.invitePersonToServer(carl, alpha)).rejects.toBeDefined();
    expect(toastTexts()).toEqual(['error: The server invite could not be sent.']);
  });
});

describe('block and unblock', () => {
  const bob = { userId: 'u-bob', username: 'bob', displayName: 'Bob' };

  test('blocks, reloads the overview and confirms', async () => {
    await nav.setBlocked(bob, true);
    expect(services.api.friends.blockUser).toHaveBeenCalledWith('u-bob');
    expect(services.api.friends.getOverview).toHaveBeenCalled();
    expect(toastTexts()).toEqual(['success: Bob blocked']);
  });

  test('a failed unblock shows its fallback and is passed on', async () => {
    services.api.friends.unblockUser.mockRejectedValueOnce(apiFailure(undefined, 500));
    await expect(nav.setBlocked(bob, false)).rejects.toBeDefined();
    expect(toastTexts()).toEqual(['error: The block could not be removed.']);
  });
});

describe('invite acceptance', () => {
  const gamma = server('s-gamma', { name: 'Gamma' });

  beforeEach(() => {
    world.servers.push(gamma);
    world.channels['s-gamma'] = [
      voiceChannel('g-voice', 's-gamma'),
      textChannel('g-text', 's-gamma'),
    ];
  });

  test('joins, adds and opens the server on its first text channel', async () => {
    world.invites.abc = { server: gamma };
    await nav.acceptInvite('abc');
    const state = serverStore.getState();
    expect(state.servers.map((entry) => entry.id)).toEqual(['s-alpha', 's-beta', 's-gamma']);
    expect(state.activeServerId).toBe('s-gamma');
    expect(state.activeTextChannelId).toBe('g-text');
    expect(state.activeChannelId).toBe('g-text');
    expect(workspaceStore.getState().activeWorkspace).toBe('server');
    expect(services.realtime.joinServer).toHaveBeenCalledWith('s-gamma');
    expect(toastTexts()).toEqual(['success: Invite accepted']);
  });

  test('each code is taken up once per run', async () => {
    world.invites.abc = { server: gamma };
    await Promise.all([nav.acceptInvite('abc'), nav.acceptInvite('abc')]);
    await nav.acceptInvite('abc');
    expect(services.api.invites.join).toHaveBeenCalledTimes(1);
    expect(serverStore.getState().servers.filter((entry) => entry.id === 's-gamma')).toHaveLength(
      1,
    );
  });

  test('already a member: opens that server with its own message', async () => {
    serverStore.getState().addServer(gamma);
    world.invites.old = { error: apiFailure('invites.already_member'), previewServerId: 's-gamma' };
    await nav.acceptInvite('old');
    expect(services.api.invites.get).toHaveBeenCalledWith('old');
    expect(serverStore.getState().activeServerId).toBe('s-gamma');
    expect(serverStore.getState().activeChannelId).toBe('g-text');
    expect(toastTexts()).toEqual(['info: You were already in this server, so it opened directly']);
  });

  test('already a member of a server not held: it is fetched and added', async () => {
    world.invites.old = { error: apiFailure('invites.already_member'), previewServerId: 's-gamma' };
    await nav.acceptInvite('old');
    expect(services.api.servers.getServer).toHaveBeenCalledWith('s-gamma');
    expect(serverStore.getState().servers.some((entry) => entry.id === 's-gamma')).toBe(true);
    expect(serverStore.getState().activeServerId).toBe('s-gamma');
  });

  test('a failed lookup after the conflict is logged and reported; the code may come again', async () => {
    world.invites.lost = { error: apiFailure('invites.already_member') };
    await nav.acceptInvite('lost');
    expect(console.warn).toHaveBeenCalledWith(
      '[app] invite lookup after join conflict failed',
      expect.anything(),
    );
    expect(toastTexts()).toEqual(['error: You are already a member of this server.']);
    await nav.acceptInvite('lost');
    expect(services.api.invites.join).toHaveBeenCalledTimes(2);
  });

  test('other failures show the fallback and forget the code', async () => {
    world.invites.bad = { error: apiFailure(undefined, 500) };
    await nav.acceptInvite('bad');
    expect(toastTexts()).toEqual(['error: The invite link could not be opened']);
    world.invites.bad = { server: gamma };
    await nav.acceptInvite('bad');
    expect(serverStore.getState().activeServerId).toBe('s-gamma');
  });

  test('in-app join selects the server; failures reach the caller', async () => {
    world.invites.abc = { server: gamma };
    await nav.joinByInviteCode('abc');
    expect(serverStore.getState().activeServerId).toBe('s-gamma');
    expect(serverStore.getState().activeChannelId).toBe('g-text');
    expect(toastTexts()).toEqual(['success: Invite accepted']);

    world.invites.bad = { error: apiFailure(undefined, 500) };
    await expect(nav.joinByInviteCode('bad')).rejects.toBeDefined();
    expect(toastTexts()).toContain('error: The invite link could not be opened');
  });

  test('in-app join of a server already joined opens it', async () => {
    world.invites.old = { error: apiFailure('invites.already_member'), previewServerId: 's-beta' };
    await nav.joinByInviteCode('old');
    expect(serverStore.getState().activeServerId).toBe('s-beta');
    expect(toastTexts()).toEqual(['info: You were already in this server, so it opened directly']);
  });
});

describe('open notification', () => {
  test('a conversation notification opens the social workspace on it', async () => {
    world.conversations = [summary('dm-1')];
    await nav.openNotification(
      notification('n', '2024-01-01T00:00:00Z', { conversationId: 'dm-1' }),
    );
    expect(workspaceStore.getState().activeWorkspace).toBe('friends');
    expect(workspaceStore.getState().selectedConversationId).toBe('dm-1');
    expect(conversationStore.getState().summaries['dm-1']).toBeDefined();
  });

  test('a channel notification with a message queues the jump and selects the channel', async () => {
    await nav.openNotification(
      notification('n', '2024-01-01T00:00:00Z', {
        serverId: 's-alpha',
        channelId: 'a-random',
        messageId: 'm-9',
      }),
    );
    expect(serverStore.getState().activeServerId).toBe('s-alpha');
    expect(serverStore.getState().activeChannelId).toBe('a-random');
    expect(channelMessageStore.getState().pendingJumpTarget).toEqual({
      serverId: 's-alpha',
      channelId: 'a-random',
      messageId: 'm-9',
      source: 'notification',
    });
  });

  test('a channel that no longer exists opens the first text channel; no message, no jump', async () => {
    await nav.openNotification(
      notification('n', '2024-01-01T00:00:00Z', { serverId: 's-alpha', channelId: 'gone' }),
    );
    expect(serverStore.getState().activeChannelId).toBe('a-general');
    expect(channelMessageStore.getState().pendingJumpTarget).toBeNull();
  });

  test('a server that is not held opens nothing', async () => {
    await nav.openNotification(
      notification('n', '2024-01-01T00:00:00Z', { serverId: 's-unknown', channelId: 'x' }),
    );
    expect(serverStore.getState().activeServerId).toBeNull();
    expect(services.realtime.joinServer).not.toHaveBeenCalled();
  });

  test('a desktop click reloads the servers when the server is not held', async () => {
    serverStore.getState().setServers([]);
    await nav.openDesktopNotification({
      serverId: 's-beta',
      channelId: 'b-main',
      messageId: 'm-1',
    });
    expect(services.api.servers.getAll).toHaveBeenCalled();
    expect(serverStore.getState().activeServerId).toBe('s-beta');
    expect(serverStore.getState().activeChannelId).toBe('b-main');
    expect(channelMessageStore.getState().pendingJumpTarget?.messageId).toBe('m-1');
  });

  test('a failed desktop open drops the jump', async () => {
    world.failing.add('snapshot:s-beta');
    await nav.openDesktopNotification({
      serverId: 's-beta',
      channelId: 'b-main',
      messageId: 'm-1',
    });
    expect(channelMessageStore.getState().pendingJumpTarget).toBeNull();
    expect(channelMessageStore.getState().jumpLoading).toBe(false);
  });

  test('a desktop click for a conversation that cannot be fetched changes no selection', async () => {
    await nav.openDesktopNotification({ conversationId: 'dm-gone' });
    expect(workspaceStore.getState().selectedConversationId).toBeNull();
  });
});

describe('page operations', () => {
  test('create group: selects the new group, closes the dialog and confirms', async () => {
    shellPageStore.getState().setGroupDialogOpen(true);
    await nav.createGroup(['u-ann', 'u-bob'], '  ');
    expect(services.api.conversations.createGroupConversation).toHaveBeenCalledWith(
      ['u-ann', 'u-bob'],
      null,
    );
    expect(conversationStore.getState().summaries['group-new']).toBeDefined();
    expect(workspaceStore.getState().selectedConversationId).toBe('group-new');
    expect(shellPageStore.getState()).toMatchObject({
      groupDialogOpen: false,
      groupSubmitting: false,
    });
    expect(toastTexts()).toEqual(['success: Group created']);
  });

  test('create group failure keeps the dialog open', async () => {
    shellPageStore.getState().setGroupDialogOpen(true);
    services.api.conversations.createGroupConversation.mockRejectedValueOnce(
      apiFailure(undefined, 500),
    );
    await nav.createGroup(['u-ann'], 'Team');
    expect(shellPageStore.getState().groupDialogOpen).toBe(true);
    expect(toastTexts()).toEqual(['error: The group could not be created.']);
  });

  test('load more members appends the next page once', async () => {
    world.directory['s-alpha'] = { members: [member('me')], nextCursor: 'c1' };
    await nav.selectServer('s-alpha');
    services.api.servers.getMemberDirectoryPage.mockResolvedValueOnce({
      members: [member('u-zed')],
      nextCursor: null,
    });
    await Promise.all([nav.loadMoreMembers(), nav.loadMoreMembers()]);
    expect(services.api.servers.getMemberDirectoryPage).toHaveBeenLastCalledWith('s-alpha', {
      cursor: 'c1',
    });
    expect(serverStore.getState().memberDirectory['s-alpha'].map((entry) => entry.userId)).toEqual([
      'me',
      'u-zed',
    ]);
    expect(serverStore.getState().memberDirectoryState['s-alpha']).toEqual({
      nextCursor: null,
      loading: false,
    });
    // Two loads of the directory: the structure load and one page.
    expect(services.api.servers.getMemberDirectoryPage).toHaveBeenCalledTimes(2);
  });

  test('quick switcher entries change only the selection', () => {
    nav.openSwitcherEntry({
      kind: 'channel',
      id: 'b-main',
      name: 'b-main',
      serverId: 's-beta',
      serverName: 'Beta',
      channelType: 'text',
    });
    expect(serverStore.getState().activeServerId).toBe('s-beta');
    expect(serverStore.getState().activeChannelId).toBe('b-main');
    nav.openSwitcherEntry({ kind: 'conversation', id: 'dm-1', name: 'x', detail: '' });
    expect(workspaceStore.getState().activeWorkspace).toBe('friends');
    expect(workspaceStore.getState().selectedConversationId).toBe('dm-1');
  });
});
