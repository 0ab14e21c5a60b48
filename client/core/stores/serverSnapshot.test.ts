import { describe, expect, it, vi } from 'vitest';
import { createReadStateStore } from './readStateStore';
import { loadServerSnapshot, type ServerSnapshotApi } from './serverSnapshot';
import { createServerStore } from './serverStore';
import { channel, member, server } from './testFixtures';

function fakeApi(overrides: Partial<ServerSnapshotApi> = {}): ServerSnapshotApi {
  return {
    getServer: async (id) => server(id, { name: 'Fresh' }),
    getChannelCategories: async () => [{ id: 'k1', serverId: 's1', name: 'Cat', position: 0 }],
    getChannels: async () => [
      channel('v1', 's1', 'voice'),
      channel('t1', 's1'),
      channel('v2', 's1', 'voice'),
    ],
    getMembers: async () => [member('u1')],
    getMemberDirectoryPage: async () => ({ members: [member('u1')], nextCursor: 'next' }),
    getChannelReadStates: async () => [{ channelId: 't1', unreadCount: 3 }],
    getRoles: async () => [],
    getCommands: async () => [],
    getVoiceState: async () => [
      { channelId: 'v1', participants: [{ userId: 'u1', displayName: 'U' }] },
    ],
    ...overrides,
  };
}

describe('loadServerSnapshot', () => {
  it('stores the structure, read states and voice snapshot and returns the channels', async () => {
    const servers = createServerStore();
    servers.getState().setServers([server('s1')]);
    const readStates = createReadStateStore();
    const voice = { setChannelParticipantsSnapshot: vi.fn() };
    const getPage = vi.fn(fakeApi().getMemberDirectoryPage);
    const channels = await loadServerSnapshot('s1', {
      api: fakeApi({ getMemberDirectoryPage: getPage }),
      voice,
      servers,
      readStates,
    });
    expect(channels.map((c) => c.id)).toEqual(['v1', 't1', 'v2']);
    expect(getPage).toHaveBeenCalledWith('s1', { limit: 120 });
    const state = servers.getState();
    expect(state.servers[0].name).toBe('Fresh');
    expect(state.memberDirectoryState.s1).toEqual({ nextCursor: 'next', loading: false });
    expect(state.categories.s1).toHaveLength(1);
    expect(readStates.getState().counts).toEqual({ t1: 3 });
    expect(voice.setChannelParticipantsSnapshot).toHaveBeenCalledWith(['v1', 'v2'], {
      v1: [
        {
          userId: 'u1',
          displayName: 'U',
          avatarUrl: null,
          isMuted: false,
          isSpeaking: false,
          isScreenSharing: false,
          screenShareLabel: null,
        },
      ],
    });
  });

  it('does not add a server that is not listed', async () => {
    const servers = createServerStore();
    await loadServerSnapshot('s1', {
      api: fakeApi(),
      voice: { setChannelParticipantsSnapshot: () => {} },
      servers,
      readStates: createReadStateStore(),
    });
    expect(servers.getState().servers).toEqual([]);
    expect(servers.getState().channels.s1).toHaveLength(3);
  });

  it('stores nothing when any request fails', async () => {
    const servers = createServerStore();
    const readStates = createReadStateStore();
    const voice = { setChannelParticipantsSnapshot: vi.fn() };
    const before = servers.getState();
    await expect(
      loadServerSnapshot('s1', {
        api: fakeApi({ getRoles: async () => Promise.reject(new Error('403')) }),
        voice,
        servers,
        readStates,
      }),
    ).rejects.toThrow('403');
    expect(servers.getState()).toBe(before);
    expect(readStates.getState().counts).toEqual({});
    expect(voice.setChannelParticipantsSnapshot).not.toHaveBeenCalled();
  });
});
