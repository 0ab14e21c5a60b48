import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { presencePreferenceStore, realtimeStatusStore, serverStore, toastStore } from '../stores';
import { authStore } from '../session/authStore';
import type { RealtimeStatus } from '../types';
import {
  joinChannel,
  joinConversation,
  joinServer,
  leaveChannel,
  leaveServer,
  restartSignalR,
  sendConversationTyping,
  sendTyping,
  startSignalR,
  stopSignalR,
} from './connection';
import { HubConnectionState, HubStartError } from './hub';
import { LATENCY_PROBE_INTERVAL_MS } from './latencyProbe';
import { setPresence } from './presence';
import { getRealtimeGroups } from './state';
import {
  flush,
  member,
  OWN_ID,
  server,
  setUpHarness,
  tearDownHarness,
  type Harness,
} from './testKit';

let h: Harness;

function recordStatuses(): RealtimeStatus[] {
  const seen: RealtimeStatus[] = [];
  realtimeStatusStore.subscribe((state, previous) => {
    if (state.status !== previous.status) seen.push(state.status);
  });
  return seen;
}

function ownMemberStatus(serverId = 's1'): string | undefined {
  return serverStore.getState().members[serverId]?.find((m) => m.userId === OWN_ID)?.status;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  h = setUpHarness();
  serverStore.getState().setServers([server('s1')]);
  serverStore.getState().setMembers('s1', [member(OWN_ID), member('other')]);
});

afterEach(() => {
  tearDownHarness();
  vi.useRealTimers();
});

describe('start', () => {
  it('shares one start between concurrent callers', async () => {
    let open!: () => void;
    h.prepareHub = (hub) =>
      hub.startOutcomes.push(() => new Promise<void>((resolve) => (open = resolve)));
    const first = startSignalR();
    const second = startSignalR();
    await flush();
    const third = startSignalR();
    await flush();
    expect(h.hubs).toHaveLength(1);
    expect(h.hub().startCount).toBe(1);
    open();
    await Promise.all([first, second, third]);
    expect(h.hub().state).toBe(HubConnectionState.Connected);
    expect(realtimeStatusStore.getState().status).toBe('connected');
  });

  it('passes from disconnected through connecting to connected and publishes the preference', async () => {
    localStorage.setItem('presencePreference', 'dnd');
    const statuses = recordStatuses();
    await startSignalR();
    await flush();
    expect(statuses).toEqual(['connecting', 'connected']);
    expect(h.hub().options.url).toBe('https://chat.test/hubs/chat');
    const [url, init] = h.fetch.mock.calls[0];
    expect(url).toBe('https://chat.test/api/users/me');
    expect(init.method).toBe('PATCH');
    expect(JSON.parse(String(init.body))).toEqual({ status: 'dnd' });
    expect(ownMemberStatus()).toBe('dnd');
  });

  it('asks the token provider at every connect and gives empty text without a token', async () => {
    await startSignalR();
    await expect(h.hub().options.accessTokenFactory()).resolves.toBe('token-1');
    h.token.value = null;
    await expect(h.hub().options.accessTokenFactory()).resolves.toBe('');
  });

  it('stays disconnected without an access token', async () => {
    h.token.value = null;
    realtimeStatusStore.getState().setLatency(12);
    await startSignalR();
    expect(h.hubs).toHaveLength(0);
    expect(realtimeStatusStore.getState()).toMatchObject({
      status: 'disconnected',
      latencyMs: null,
    });
  });

  const unauthorized = () => Promise.reject(new HubStartError(401));
  const broken = () => Promise.reject(new Error('WebSocket failed to connect'));

  it.each([
    { name: 'refresh then retry succeeds', renewed: true, retry: undefined, status: 'connected' },
    { name: 'refresh gives nothing', renewed: false, retry: undefined, status: 'disconnected' },
    { name: 'retry refused again', renewed: true, retry: unauthorized, status: 'disconnected' },
    { name: 'retry fails otherwise', renewed: true, retry: broken, status: 'error' },
  ])('on a refused token: $name', async ({ renewed, retry, status }) => {
    h.refreshSession.mockResolvedValue(renewed);
    h.prepareHub = (hub) => {
      hub.startOutcomes.push(unauthorized);
      if (retry) hub.startOutcomes.push(retry);
    };
    joinServer('s1');
    await startSignalR();
    await flush();
    expect(h.refreshSession).toHaveBeenCalledTimes(1);
    expect(h.hubs).toHaveLength(1);
    expect(h.hub().startCount).toBe(renewed ? 2 : 1);
    expect(realtimeStatusStore.getState().status).toBe(status);
    if (status === 'connected') expect(h.hub().methodsSince()).toEqual(['JoinServer s1']);
    else expect(realtimeStatusStore.getState().latencyMs).toBeNull();
  });

  it('reports any other start failure as an error without refreshing', async () => {
    h.prepareHub = (hub) => {
      if (h.hubs.length === 1) hub.startOutcomes.push(broken);
    };
    await startSignalR();
    expect(h.refreshSession).not.toHaveBeenCalled();
    expect(realtimeStatusStore.getState().status).toBe('error');
    // A later call starts anew.
    await startSignalR();
    expect(h.hubs).toHaveLength(2);
    expect(realtimeStatusStore.getState().status).toBe('connected');
  });

  it.each([
    { name: 'a refusal with another status', failure: () => new HubStartError(503) },
    {
      // Only the status counts, never the wording of a failure.
      name: 'a failure that only reads like a refused token',
      failure: () => new Error("Unauthorized: Status code '401'"),
    },
  ])('does not renew the token after $name', async ({ failure }) => {
    h.prepareHub = (hub) => hub.startOutcomes.push(() => Promise.reject(failure()));
    await startSignalR();
    expect(h.refreshSession).not.toHaveBeenCalled();
    expect(realtimeStatusStore.getState().status).toBe('error');
  });

  it('shows an error when joining the groups fails although the connection opened', async () => {
    h.prepareHub = (hub) => {
      hub.answer = (method) =>
        method === 'JoinServer'
          ? Promise.reject(new Error('no rights'))
          : Promise.resolve(undefined);
    };
    await joinServer('s1');
    await flush();
    expect(h.hub().state).toBe(HubConnectionState.Connected);
    expect(realtimeStatusStore.getState().status).toBe('error');
    expect(getRealtimeGroups().joinedServerIds).toEqual([]);
  });
});

describe('groups', () => {
  it('records a wish while disconnected, connects, and joins it once connected', async () => {
    joinChannel('c1');
    expect(getRealtimeGroups().desiredChannelId).toBe('c1');
    await flush();
    expect(h.hub().methodsSince()).toEqual(['JoinChannel c1']);
    expect(getRealtimeGroups().joinedChannelId).toBe('c1');
  });

  it('only records the wish when no access token is stored', async () => {
    h.token.value = null;
    await joinServer('s1');
    expect(h.hubs).toHaveLength(0);
    expect(getRealtimeGroups().desiredServerIds).toEqual(['s1']);
  });

  it('keeps the first server when a second is selected', async () => {
    await joinServer('s1');
    await flush();
    await joinServer('s2');
    expect(h.hub().methodsSince()).toEqual(['JoinServer s1', 'JoinServer s2']);
    expect(getRealtimeGroups().joinedServerIds).toEqual(['s1', 's2']);
  });

  it('leaves channel A before joining channel B in one reconciliation', async () => {
    await joinChannel('A');
    await flush();
    const mark = h.hub().calls.length;
    await joinChannel('B');
    expect(h.hub().methodsSince(mark)).toEqual(['LeaveChannel A', 'JoinChannel B']);
    expect(getRealtimeGroups()).toMatchObject({ desiredChannelId: 'B', joinedChannelId: 'B' });
  });

  it('leaves a channel only when it is the joined one', async () => {
    await joinChannel('A');
    await flush();
    const mark = h.hub().calls.length;
    await leaveChannel('other');
    expect(h.hub().methodsSince(mark)).toEqual([]);
    await leaveChannel('A');
    expect(h.hub().methodsSince(mark)).toEqual(['LeaveChannel A']);
    expect(getRealtimeGroups()).toMatchObject({ desiredChannelId: null, joinedChannelId: null });
  });

  it('forgets a left server without a hub call when there is no live connection', async () => {
    await joinServer('s1');
    await flush();
    h.hub().giveUp();
    await leaveServer('s1');
    expect(h.hub().methodsSince()).toEqual(['JoinServer s1']);
    expect(getRealtimeGroups()).toMatchObject({ desiredServerIds: [], joinedServerIds: [] });
  });

  it('after a reconnect joins servers first, then the channel, then the conversation', async () => {
    localStorage.setItem('presencePreference', 'idle');
    await joinServer('s1');
    await flush();
    await joinServer('s2');
    await joinConversation('v1');
    await joinChannel('c1');
    const hub = h.hub();
    realtimeStatusStore.getState().setLatency(40);

    hub.loseConnection();
    expect(realtimeStatusStore.getState()).toMatchObject({ status: 'connecting', latencyMs: null });
    expect(ownMemberStatus()).toBe('idle');

    const mark = hub.calls.length;
    hub.reconnect();
    await flush();
    expect(realtimeStatusStore.getState().status).toBe('connected');
    expect(hub.methodsSince(mark)).toEqual([
      'JoinServer s1',
      'JoinServer s2',
      'JoinChannel c1',
      'JoinConversation v1',
    ]);
    // The probe runs again after the groups are back.
    expect(hub.calls.slice(mark).at(-1)).toEqual(['Ping']);
  });

  it('shows an error when rejoining after a reconnect fails', async () => {
    await joinServer('s1');
    await flush();
    const hub = h.hub();
    hub.loseConnection();
    hub.answer = () => Promise.reject(new Error('hub busy'));
    hub.reconnect();
    await flush();
    expect(realtimeStatusStore.getState()).toMatchObject({ status: 'error', latencyMs: null });
  });

  it('is disconnected and shows the user offline once retries are exhausted', async () => {
    await joinServer('s1');
    await flush();
    h.hub().loseConnection();
    h.hub().giveUp();
    expect(realtimeStatusStore.getState()).toMatchObject({
      status: 'disconnected',
      latencyMs: null,
    });
    expect(ownMemberStatus()).toBe('offline');
    expect(getRealtimeGroups()).toMatchObject({ desiredServerIds: ['s1'], joinedServerIds: [] });
    // Nothing reconnects by itself; the next join starts anew.
    expect(h.hubs).toHaveLength(1);
    await joinChannel('c1');
    await flush();
    expect(h.hubs).toHaveLength(2);
    expect(h.hub().methodsSince()).toEqual(['JoinServer s1', 'JoinChannel c1']);
  });
});

describe('stop and restart', () => {
  it('stop disconnects and forgets every group', async () => {
    await joinServer('s1');
    await flush();
    const hub = h.hub();
    await stopSignalR();
    expect(hub.state).toBe(HubConnectionState.Disconnected);
    expect(realtimeStatusStore.getState()).toMatchObject({
      status: 'disconnected',
      latencyMs: null,
    });
    expect(ownMemberStatus()).toBe('offline');
    expect(getRealtimeGroups()).toMatchObject({ desiredServerIds: [], joinedServerIds: [] });
  });

  it('stop during a start leaves the connection stopped', async () => {
    let open!: () => void;
    h.prepareHub = (hub) =>
      hub.startOutcomes.push(() => new Promise<void>((resolve) => (open = resolve)));
    const starting = startSignalR();
    await flush();
    await stopSignalR();
    open();
    await starting;
    await flush();
    expect(realtimeStatusStore.getState().status).toBe('disconnected');
    expect(h.hub().state).toBe(HubConnectionState.Disconnected);
  });

  it('restart closes the old connection first and rejoins the wanted groups on a new one', async () => {
    localStorage.setItem('presencePreference', 'dnd');
    await joinServer('s1');
    await joinChannel('c1');
    await flush();
    const old = h.hub();
    const statuses = recordStatuses();
    const memberStatuses: (string | undefined)[] = [];
    serverStore.subscribe(() => memberStatuses.push(ownMemberStatus()));

    await restartSignalR();
    await flush();
    expect(old.state).toBe(HubConnectionState.Disconnected);
    expect(h.hubs).toHaveLength(2);
    expect(statuses).toEqual(['disconnected', 'connecting', 'connected']);
    expect(memberStatuses).toEqual(['offline', 'dnd']);
    expect(h.hub().methodsSince()).toEqual(['JoinServer s1', 'JoinChannel c1']);
  });

  it('restart without a token stops', async () => {
    await joinServer('s1');
    await flush();
    h.token.value = null;
    await restartSignalR();
    expect(h.hubs).toHaveLength(1);
    expect(realtimeStatusStore.getState().status).toBe('disconnected');
    expect(getRealtimeGroups().desiredServerIds).toEqual([]);
  });
});

describe('latency probe', () => {
  it('shows the round trip rounded to whole milliseconds, every 20 s', async () => {
    const delays = [37.6, 12.2, 0];
    h.prepareHub = (hub) => {
      hub.answer = (method) => {
        if (method === 'Ping') h.clock.now += delays.shift() ?? 0;
        return Promise.resolve(undefined);
      };
    };
    await startSignalR();
    await flush();
    expect(realtimeStatusStore.getState().latencyMs).toBe(38);
    await vi.advanceTimersByTimeAsync(LATENCY_PROBE_INTERVAL_MS - 1);
    expect(realtimeStatusStore.getState().latencyMs).toBe(38);
    await vi.advanceTimersByTimeAsync(1);
    expect(realtimeStatusStore.getState().latencyMs).toBe(12);
  });

  it('clears the latency when a probe fails and keeps probing', async () => {
    let fail = false;
    h.prepareHub = (hub) => {
      hub.answer = (method) =>
        method === 'Ping' && fail ? Promise.reject(new Error('gone')) : Promise.resolve(undefined);
    };
    await startSignalR();
    await flush();
    expect(realtimeStatusStore.getState().latencyMs).toBe(0);
    fail = true;
    await vi.advanceTimersByTimeAsync(LATENCY_PROBE_INTERVAL_MS);
    expect(realtimeStatusStore.getState().latencyMs).toBeNull();
    fail = false;
    await vi.advanceTimersByTimeAsync(LATENCY_PROBE_INTERVAL_MS);
    expect(realtimeStatusStore.getState().latencyMs).toBe(0);
  });

  it('stops with the connection', async () => {
    await startSignalR();
    await flush();
    const hub = h.hub();
    await stopSignalR();
    const pings = hub.calls.length;
    await vi.advanceTimersByTimeAsync(LATENCY_PROBE_INTERVAL_MS * 3);
    expect(hub.calls.length).toBe(pings);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('typing calls', () => {
  it('are sent only while connected and never raise', async () => {
    await sendTyping('c1');
    expect(h.hubs).toHaveLength(0);
    await startSignalR();
    await flush();
    const hub = h.hub();
    await sendTyping('c1');
    await sendConversationTyping('v1');
    expect(hub.methodsSince()).toEqual(['StartTyping c1', 'StartConversationTyping v1']);
    hub.answer = () => Promise.reject(new Error('throttled'));
    await expect(sendTyping('c1')).resolves.toBeUndefined();
  });
});

describe('setting a new presence', () => {
  it.each([
    { before: 'dnd', status: 'error', chosen: 'idle', sent: 'offline' },
    { before: 'online', status: 'disconnected', chosen: 'dnd', sent: 'offline' },
    { before: 'online', status: 'connected', chosen: 'idle', sent: 'idle' },
    { before: 'idle', status: 'connecting', chosen: 'dnd', sent: 'dnd' },
  ] as const)(
    'with $before while $status, choosing $chosen sends $sent',
    async ({ before, status, chosen, sent }) => {
      presencePreferenceStore.getState().setPreference(before);
      realtimeStatusStore.getState().setStatus(status);
      await setPresence(chosen);
      expect(presencePreferenceStore.getState().preference).toBe(chosen);
      expect(localStorage.getItem('presencePreference')).toBe(chosen);
      expect(h.updateMyStatus).toHaveBeenCalledWith(sent);
      expect(authStore.getState().user?.status).toBe(sent);
      expect(ownMemberStatus()).toBe(sent);
      expect(toastStore.getState().toasts).toEqual([]);
    },
  );

  it('shows a toast when the service refuses it', async () => {
    realtimeStatusStore.getState().setStatus('connected');
    h.updateMyStatus.mockRejectedValue(new Error('500'));
    await setPresence('idle');
    expect(toastStore.getState().toasts).toEqual([
      expect.objectContaining({ type: 'error', message: 'presence.error.updateFailed' }),
    ]);
  });

  it('only stores the preference when nobody is signed in', async () => {
    authStore.setState({ user: null, isAuthenticated: false });
    await setPresence('dnd');
    expect(localStorage.getItem('presencePreference')).toBe('dnd');
    expect(h.updateMyStatus).not.toHaveBeenCalled();
  });
});
