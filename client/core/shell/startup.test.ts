import { beforeEach, describe, expect, test, vi } from 'vitest';
import {
  conversationStore,
  friendsStore,
  notificationStore,
  serverStore,
  workspaceStore,
} from '../stores';
import { notification } from '../stores/testFixtures';
import { createShellNavigation, type ShellNavigation } from './navigation';
import { runApplicationStartup } from './startup';
import {
  createFakeServices,
  createFakeWorld,
  resetStores,
  server,
  summary,
  textChannel,
  voiceChannel,
  type FakeServices,
  type FakeWorld,
} from './testKit';

let world: FakeWorld;
let services: FakeServices;
let nav: ShellNavigation;

beforeEach(() => {
  resetStores();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  world = createFakeWorld();
  world.servers = [server('s1'), server('s2')];
  world.channels = {
    s1: [textChannel('s1-text', 's1')],
    s2: [textChannel('s2-text', 's2'), voiceChannel('s2-voice', 's2')],
  };
  world.conversations = [summary('c1')];
  world.center = {
    notifications: [notification('n1', '2024-01-01T00:00:00Z')],
    channelTagCounts: {},
    unreadCount: 1,
  };
  services = createFakeServices(world);
  nav = createShellNavigation(() => services);
});

describe('first load', () => {
  test('loads the four sources in parallel, then starts realtime and opens the first server', async () => {
    let releaseServers: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (releaseServers = resolve));
    services.api.servers.getAll.mockImplementationOnce(async () => {
      await gate;
      return world.servers;
    });
    const run = runApplicationStartup(nav, services);
    // The other three are asked for while the server list is still loading.
    await Promise.resolve();
    expect(services.api.notifications.getCenter).toHaveBeenCalled();
    expect(services.api.friends.getOverview).toHaveBeenCalled();
    expect(services.api.conversations.getAll).toHaveBeenCalled();
    expect(services.realtime.startSignalR).not.toHaveBeenCalled();
    releaseServers();
    await run;

    expect(notificationStore.getState().unreadCount).toBe(1);
    expect(serverStore.getState().servers.map((entry) => entry.id)).toEqual(['s1', 's2']);
    expect(conversationStore.getState().summaries.c1).toBeDefined();
    expect(services.voice.setConversationParticipantsSnapshot).toHaveBeenCalledWith(['c1'], {
      c1: [],
    });
    expect(services.realtime.startSignalR).toHaveBeenCalledTimes(1);
    expect(serverStore.getState().activeServerId).toBe('s1');
    expect(serverStore.getState().activeChannelId).toBe('s1-text');
  });

  test('failed side loads degrade to empty data', async () => {
    world.failing = new Set(['center', 'friends', 'conversations']);
    await runApplicationStartup(nav, services);
    expect(notificationStore.getState()).toMatchObject({ hydrated: true, unreadCount: 0 });
    expect(friendsStore.getState()).toMatchObject({ overviewLoaded: true, friends: [] });
    expect(services.realtime.startSignalR).toHaveBeenCalled();
    expect(serverStore.getState().activeServerId).toBe('s1');
  });

  test('no conversations: the list is empty and no call is looked up', async () => {
    services.api.conversations.getAll.mockImplementationOnce(async () => []);
    await runApplicationStartup(nav, services);
    expect(conversationStore.getState().summaries).toEqual({});
    expect(services.api.conversations.getVoiceParticipants).not.toHaveBeenCalled();
    expect(services.voice.setConversationParticipantsSnapshot).not.toHaveBeenCalled();
    expect(serverStore.getState().activeServerId).toBe('s1');
  });

  test('a failed server list stops the start-up: no snapshot applied, no realtime', async () => {
    world.failing.add('servers');
    await runApplicationStartup(nav, services);
    expect(notificationStore.getState().hydrated).toBe(false);
    expect(services.realtime.startSignalR).not.toHaveBeenCalled();
    expect(serverStore.getState().activeServerId).toBeNull();
  });

  test('no servers and no recorded voice session select nothing', async () => {
    world.servers = [];
    await runApplicationStartup(nav, services);
    expect(serverStore.getState().activeServerId).toBeNull();
    expect(services.realtime.joinServer).not.toHaveBeenCalled();
  });

  test('nothing is applied once the page went away', async () => {
    await runApplicationStartup(nav, services, () => true);
    expect(serverStore.getState().servers).toEqual([]);
    expect(services.realtime.startSignalR).not.toHaveBeenCalled();
  });

  test('a server opened by an invite during the load stays on screen', async () => {
    const run = runApplicationStartup(nav, services);
    serverStore.getState().setActiveServer('s2');
    await run;
    expect(serverStore.getState().activeServerId).toBe('s2');
    expect(services.realtime.joinServer).not.toHaveBeenCalledWith('s1');
  });

  test('a server opened by an invite while the realtime connection starts stays on screen', async () => {
    services.realtime.startSignalR.mockImplementationOnce(async () => {
      serverStore.getState().setActiveServer('s2');
    });
    await runApplicationStartup(nav, services);
    expect(serverStore.getState().activeServerId).toBe('s2');
    expect(services.realtime.joinServer).not.toHaveBeenCalledWith('s1');
  });

  test('a server joined by an invite during the load is kept although the list predates it', async () => {
    let releaseServers: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (releaseServers = resolve));
    const listed = [...world.servers];
    services.api.servers.getAll.mockImplementationOnce(async () => {
      await gate;
      return listed;
    });
    const run = runApplicationStartup(nav, services);
    serverStore.getState().addServer(server('s3'));
    serverStore.getState().setActiveServer('s3');
    releaseServers();
    await run;
    expect(serverStore.getState().servers.map((entry) => entry.id)).toEqual(['s1', 's2', 's3']);
    expect(serverStore.getState().activeServerId).toBe('s3');
  });
});

describe('voice resume', () => {
  test('a channel session rejoins its voice channel', async () => {
    world.resume = { scope: 'channel', roomId: 's2-voice', serverId: 's2' };
    await runApplicationStartup(nav, services);
    expect(serverStore.getState().activeServerId).toBe('s2');
    expect(serverStore.getState().activeChannelId).toBe('s2-voice');
    expect(services.voice.joinVoiceChannel).toHaveBeenCalledWith('s2-voice');
  });

  test('a session in a server the user has left is not resumed; the first server opens', async () => {
    world.resume = { scope: 'channel', roomId: 'x-voice', serverId: 's-left' };
    await runApplicationStartup(nav, services);
    expect(services.voice.joinVoiceChannel).not.toHaveBeenCalled();
    expect(serverStore.getState().activeServerId).toBe('s1');
  });

  test('a conversation call reopens the conversation and rejoins the call', async () => {
    world.resume = { scope: 'conversation', roomId: 'c1', serverId: null };
    await runApplicationStartup(nav, services);
    expect(workspaceStore.getState().activeWorkspace).toBe('friends');
    expect(workspaceStore.getState().selectedConversationId).toBe('c1');
    expect(services.voice.joinConversationVoice).toHaveBeenCalledWith('c1');
    expect(serverStore.getState().activeServerId).toBeNull();
  });
});
