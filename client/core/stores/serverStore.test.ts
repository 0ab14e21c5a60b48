import { describe, expect, it, vi } from 'vitest';
import { createServerStore, mergeMemberDirectory } from './serverStore';
import { channel, member, server } from './testFixtures';

describe('member directory merge', () => {
  it('replaces repeated members in place and appends new ones', () => {
    const held = [member('a'), member('b'), member('c')];
    const page = [member('d'), member('b', { displayName: 'B new' }), member('e'), member('d')];
    const merged = mergeMemberDirectory(held, page);
    expect(merged.map((m) => m.userId)).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(merged[1].displayName).toBe('B new');
    expect(held.map((m) => m.userId)).toEqual(['a', 'b', 'c']);
  });

  it('leaves the directory unchanged for an empty page', () => {
    const held = [member('a')];
    expect(mergeMemberDirectory(held, [])).toBe(held);
  });

  it('sets the paging state from the appended page', () => {
    const store = createServerStore();
    store.getState().setMemberDirectoryPage('s1', { members: [member('a')], nextCursor: 'p2' });
    store.getState().setMemberDirectoryLoading('s1', true);
    expect(store.getState().memberDirectoryState.s1).toEqual({ nextCursor: 'p2', loading: true });
    store.getState().appendMemberDirectoryPage('s1', {
      members: [member('a', { nickname: 'Al' }), member('b')],
      nextCursor: null,
    });
    const state = store.getState();
    expect(state.memberDirectory.s1.map((m) => [m.userId, m.nickname])).toEqual([
      ['a', 'Al'],
      ['b', null],
    ]);
    expect(state.memberDirectoryState.s1).toEqual({ nextCursor: null, loading: false });
  });

  it('loading on a server without state keeps a null cursor', () => {
    const store = createServerStore();
    store.getState().setMemberDirectoryLoading('s9', true);
    expect(store.getState().memberDirectoryState.s9).toEqual({ nextCursor: null, loading: true });
  });
});

describe('ServerStore', () => {
  function loaded() {
    const store = createServerStore();
    const s = store.getState();
    s.setServers([server('s1'), server('s2')]);
    s.setChannels('s1', [channel('v1', 's1', 'voice'), channel('t1', 's1'), channel('t2', 's1')]);
    s.setChannels('s2', [channel('t3', 's2')]);
    s.setMembers('s1', [member('u1'), member('u2')]);
    s.setMemberDirectoryPage('s1', { members: [member('u1')], nextCursor: null });
    s.setMembers('s2', [member('u1')]);
    s.setRoles('s1', []);
    s.setCommands('s1', []);
    s.setCategories('s1', []);
    return store;
  }

  it('selecting a server picks its first text channel in held order', () => {
    const store = loaded();
    store.getState().setActiveServer('s1');
    expect(store.getState()).toMatchObject({
      activeServerId: 's1',
      activeChannelId: 't1',
      activeTextChannelId: 't1',
    });
  });

  it('selecting a server whose channels are not loaded leaves the channels null', () => {
    const store = loaded();
    store.getState().setActiveServer('s1');
    store.getState().setActiveServer('unknown');
    expect(store.getState()).toMatchObject({
      activeServerId: 'unknown',
      activeChannelId: null,
      activeTextChannelId: null,
    });
  });

  it('removing the active server clears the three active fields and its maps', () => {
    const store = loaded();
    store.getState().setActiveServer('s1');
    store.getState().removeServer('s1');
    const state = store.getState();
    expect(state.servers.map((s) => s.id)).toEqual(['s2']);
    expect(state).toMatchObject({
      activeServerId: null,
      activeChannelId: null,
      activeTextChannelId: null,
    });
    for (const map of [
      state.channels,
      state.members,
      state.memberDirectory,
      state.memberDirectoryState,
      state.roles,
      state.commands,
      state.categories,
    ]) {
      expect(Object.keys(map)).not.toContain('s1');
    }
  });

  it('removing another server keeps the active fields', () => {
    const store = loaded();
    store.getState().setActiveServer('s1');
    store.getState().removeServer('s2');
    expect(store.getState()).toMatchObject({ activeServerId: 's1', activeChannelId: 't1' });
  });

  it('updateServer replaces a listed server only', () => {
    const store = loaded();
    store.getState().updateServer(server('s2', { name: 'Renamed' }));
    store.getState().updateServer(server('s3'));
    expect(store.getState().servers.map((s) => s.name)).toEqual(['Server s1', 'Renamed']);
  });

  it('member field updates reach both lists of that server only', () => {
    const store = loaded();
    store.getState().updateMemberMute('s1', 'u1', true);
    store.getState().updateMemberRoles('s1', 'u1', ['r1']);
    const state = store.getState();
    expect(state.members.s1[0]).toMatchObject({ isMuted: true, roleIds: ['r1'] });
    expect(state.memberDirectory.s1[0]).toMatchObject({ isMuted: true, roleIds: ['r1'] });
    expect(state.members.s1[1].isMuted).toBe(false);
    expect(state.members.s2[0].isMuted).toBe(false);
  });

  it('status and profile changes reach every server', () => {
    const store = loaded();
    store.getState().updateMemberStatus('u1', 'idle');
    store.getState().updateMemberProfile('u1', {
      displayName: 'New',
      avatarUrl: null,
      username: undefined,
    });
    const state = store.getState();
    for (const entry of [state.members.s1[0], state.members.s2[0], state.memberDirectory.s1[0]]) {
      expect(entry).toMatchObject({ status: 'idle', displayName: 'New', username: 'u1' });
    }
  });

  it('adding a channel appends to its server and keeps extra record fields', () => {
    const store = loaded();
    const extra = { ...channel('t9', 's2'), futureField: 42 };
    store.getState().addChannel(extra);
    expect(store.getState().channels.s2.map((c) => c.id)).toEqual(['t3', 't9']);
    expect(store.getState().channels.s2[1]).toHaveProperty('futureField', 42);
  });

  it('notifies subscribers after each change', () => {
    const store = loaded();
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().setActiveChannel('v1');
    expect(listener).toHaveBeenCalledTimes(1);
    expect(store.getState().activeTextChannelId).toBeNull();
  });
});
