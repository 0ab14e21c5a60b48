// `RealtimeConnection`: the one hub connection of the client. It starts,
// restarts and stops the connection, keeps the status shown to the user, and
// reconciles the hub groups the client is in with the groups it wants.
import { realtimeStatusStore } from '../stores/realtimeStatusStore';
import type { RealtimeStatus } from '../types';
import { catchUpAfterOutage, noteConnectionLost, resetCatchUp } from './catchUp';
import { registerEventHandlers } from './eventHandlers';
import { HubConnectionState, hubRefusalStatus, type RealtimeHub } from './hub';
import { restartLatencyProbe, stopLatencyProbe } from './latencyProbe';
import {
  publishPresencePreference,
  setOwnMemberStatus,
  storedPresencePreference,
} from './presence';
import { realtimeServices } from './services';
import { emptyJoinedGroups, emptyWantedGroups, realtimeState as state } from './state';

/** Minimum token validity for the hub's own connects. */
const HUB_TOKEN_VALIDITY_SECONDS = 60;
/** Minimum token validity that a restart asks for. */
const RESTART_TOKEN_VALIDITY_SECONDS = 30;

function setStatus(status: RealtimeStatus): void {
  realtimeStatusStore.getState().setStatus(status);
}

function setLatency(ms: number | null): void {
  realtimeStatusStore.getState().setLatency(ms);
}

function isConnected(hub: RealtimeHub | null): hub is RealtimeHub {
  return hub !== null && hub.state === HubConnectionState.Connected;
}

function isDown(hub: RealtimeHub | null): boolean {
  return hub === null || hub.state === HubConnectionState.Disconnected;
}

/** The hub rejected the token (negotiate answered 401). */
export function isAuthorizationFailure(error: unknown): boolean {
  return hubRefusalStatus(error) === 401;
}

function fail(status: RealtimeStatus, reason: string, error: unknown): void {
  console.warn(`[signalr] ${reason}`, error);
  setStatus(status);
  setLatency(null);
}

async function accessToken(minValiditySeconds: number): Promise<string | null> {
  try {
    return await realtimeServices().getAccessToken(minValiditySeconds);
  } catch (error) {
    console.warn('[signalr] no access token could be had', error);
    return null;
  }
}

// ---------------------------------------------------------------- groups

/**
 * Brings the joined groups in line with the wanted ones, one hub call at a
 * time: leaves first (channel, conversation, servers), then joins (servers,
 * channel, conversation). The first failure ends it and is passed on; the
 * sets keep what was done so far. Does nothing unless connected.
 */
// Hub calls in flight per connection. Reconciliations may overlap; one that
// finds the same group call already running waits for it instead of sending
// it twice.
const groupCallsInFlight = new WeakMap<RealtimeHub, Map<string, Promise<unknown>>>();

function invokeGroupCall(hub: RealtimeHub, method: string, id: string): Promise<unknown> {
  let calls = groupCallsInFlight.get(hub);
  if (!calls) {
    calls = new Map();
    groupCallsInFlight.set(hub, calls);
  }
  const key = `${method}:${id}`;
  const running = calls.get(key);
  if (running) return running;
  const call = hub.invoke(method, id).finally(() => calls.delete(key));
  calls.set(key, call);
  return call;
}

export async function reconcileGroups(): Promise<void> {
  const hub = state.connection;
  if (!isConnected(hub)) return;
  // Stop quietly when the connection was replaced meanwhile: the sets belong to the new one.
  const replaced = () => state.connection !== hub;
  const invoke = (method: string, id: string) => invokeGroupCall(hub, method, id);

  const joinedChannel = state.joinedChannelId;
  if (joinedChannel !== null && joinedChannel !== state.desiredChannelId) {
    await invoke('LeaveChannel', joinedChannel);
    if (replaced()) return;
    if (state.joinedChannelId === joinedChannel) state.joinedChannelId = null;
  }
  const joinedConversation = state.joinedConversationId;
  if (joinedConversation !== null && joinedConversation !== state.desiredConversationId) {
    await invoke('LeaveConversation', joinedConversation);
    if (replaced()) return;
    if (state.joinedConversationId === joinedConversation) state.joinedConversationId = null;
  }
  for (const serverId of [...state.joinedServerIds]) {
    if (state.desiredServerIds.has(serverId)) continue;
    await invoke('LeaveServer', serverId);
    if (replaced()) return;
    state.joinedServerIds.delete(serverId);
  }
  for (const serverId of [...state.desiredServerIds]) {
    if (state.joinedServerIds.has(serverId)) continue;
    await invoke('JoinServer', serverId);
    if (replaced()) return;
    state.joinedServerIds.add(serverId);
  }
  const wantedChannel = state.desiredChannelId;
  if (wantedChannel !== null && wantedChannel !== state.joinedChannelId) {
    await invoke('JoinChannel', wantedChannel);
    if (replaced()) return;
    state.joinedChannelId = wantedChannel;
  }
  const wantedConversation = state.desiredConversationId;
  if (wantedConversation !== null && wantedConversation !== state.joinedConversationId) {
    await invoke('JoinConversation', wantedConversation);
    if (replaced()) return;
    state.joinedConversationId = wantedConversation;
  }
}

async function reconcileQuietly(): Promise<void> {
  try {
    await reconcileGroups();
  } catch (error) {
    // The next reconnect, restart or join reconciles again.
    console.warn('[signalr] joining the wanted hub groups failed', error);
  }
}

/** After a wish changed: connect when there is no connection, else reconcile. */
async function connectOrReconcile(): Promise<void> {
  if (!realtimeServices().hasStoredAccessToken()) return;
  if (isDown(state.connection)) {
    // Not waited for: the start reconciles once it has connected.
    void startSignalR();
    return;
  }
  await reconcileQuietly();
}

export async function joinServer(serverId: string): Promise<void> {
  state.desiredServerIds.add(serverId);
  await connectOrReconcile();
}

export async function leaveServer(serverId: string): Promise<void> {
  state.desiredServerIds.delete(serverId);
  if (isDown(state.connection)) {
    state.joinedServerIds.delete(serverId);
    return;
  }
  await reconcileQuietly();
}

export async function joinChannel(channelId: string): Promise<void> {
  state.desiredChannelId = channelId;
  await connectOrReconcile();
}

export async function leaveChannel(channelId: string): Promise<void> {
  if (state.desiredChannelId === channelId) state.desiredChannelId = null;
  if (state.joinedChannelId === channelId) await reconcileQuietly();
}

export async function joinConversation(conversationId: string): Promise<void> {
  state.desiredConversationId = conversationId;
  await connectOrReconcile();
}

export async function leaveConversation(conversationId: string): Promise<void> {
  if (state.desiredConversationId === conversationId) state.desiredConversationId = null;
  if (state.joinedConversationId === conversationId) await reconcileQuietly();
}

// ---------------------------------------------------------------- typing

async function invokeWhenConnected(method: string, id: string): Promise<void> {
  const hub = state.connection;
  if (!isConnected(hub)) return;
  try {
    await hub.invoke(method, id);
  } catch (error) {
    console.warn(`[signalr] ${method} failed`, error);
  }
}

export function sendTyping(channelId: string): Promise<void> {
  return invokeWhenConnected('StartTyping', channelId);
}

export function sendConversationTyping(conversationId: string): Promise<void> {
  return invokeWhenConnected('StartConversationTyping', conversationId);
}

// ---------------------------------------------------------------- lifecycle

function registerLifecycleHandlers(hub: RealtimeHub): void {
  hub.onreconnecting(() => {
    if (state.connection !== hub) return;
    noteConnectionLost();
    stopLatencyProbe();
    setStatus('connecting');
    setLatency(null);
    setOwnMemberStatus(storedPresencePreference());
  });
  hub.onreconnected(() => {
    if (state.connection !== hub) return;
    // The new transport belongs to no group yet.
    emptyJoinedGroups();
    setStatus('connected');
    void publishPresencePreference();
    void (async () => {
      try {
        await reconcileGroups();
        restartLatencyProbe();
      } catch (error) {
        if (state.connection === hub) fail('error', 'rejoining the hub groups failed', error);
      }
      // Once the groups are joined again, read what was sent while away.
      if (state.connection === hub) void catchUpAfterOutage();
    })();
  });
  hub.onclose(() => {
    // A connection being dropped (no current one) still reports its close;
    // one that has been replaced by a newer connection does not.
    if (state.connection !== null && state.connection !== hub) return;
    if (state.wasConnected) noteConnectionLost();
    emptyJoinedGroups();
    stopLatencyProbe();
    setStatus('disconnected');
    setLatency(null);
    setOwnMemberStatus('offline');
  });
}

/** Forgets the current connection and stops it, keeping the wanted groups. */
async function dropConnection(): Promise<void> {
  if (state.connection && state.wasConnected) noteConnectionLost();
  emptyJoinedGroups();
  stopLatencyProbe();
  setLatency(null);
  const hub = state.connection;
  if (!hub) return;
  state.connection = null;
  if (hub.state === HubConnectionState.Disconnected) return;
  try {
    await hub.stop();
  } catch (error) {
    console.warn('[signalr] stopping the connection failed', error);
  }
}

/** Makes a start begun earlier give up at its next step. */
function supersedeStart(): void {
  state.lifecycle += 1;
  state.startInProgress = null;
}

async function onOpened(hub: RealtimeHub): Promise<void> {
  // A connection opened after another one since the last stop (a restart, or
  // a start after the retries gave up) follows an outage.
  const resumed = state.wasConnected;
  state.wasConnected = true;
  setStatus('connected');
  restartLatencyProbe();
  void publishPresencePreference();
  try {
    await reconcileGroups();
  } catch (error) {
    if (state.connection === hub) fail('error', 'joining the hub groups failed', error);
  }
  if (resumed && state.connection === hub) void catchUpAfterOutage();
}

async function runStart(): Promise<void> {
  const lifecycle = state.lifecycle;
  await dropConnection();
  if (state.lifecycle !== lifecycle) return;

  const services = realtimeServices();
  const hub = services.createHub({
    url: services.hubUrl,
    accessTokenFactory: async () => (await accessToken(HUB_TOKEN_VALIDITY_SECONDS)) ?? '',
  });
  state.connection = hub;
  registerLifecycleHandlers(hub);
  registerEventHandlers(hub, { leaveChannel, leaveServer });

  // True when a stop or restart came in while waiting: this start is over.
  const abandoned = () => {
    if (state.connection === hub && state.lifecycle === lifecycle) return false;
    if (hub.state !== HubConnectionState.Disconnected) void hub.stop().catch(() => undefined);
    return true;
  };

  setStatus('connecting');
  try {
    await hub.start();
  } catch (error) {
    if (abandoned()) return;
    if (!isAuthorizationFailure(error)) {
      fail('error', 'connecting to the hub failed', error);
      return;
    }
    // The hub refused the token: renew it once and try again.
    let renewed = false;
    try {
      renewed = await services.refreshSession();
    } catch (refreshError) {
      console.warn('[signalr] token refresh failed', refreshError);
    }
    if (abandoned()) return;
    if (!renewed) {
      fail('disconnected', 'the hub refused the access token and it could not be renewed', error);
      return;
    }
    try {
      await hub.start();
    } catch (retryError) {
      if (abandoned()) return;
      fail(
        isAuthorizationFailure(retryError) ? 'disconnected' : 'error',
        'connecting to the hub failed after renewing the token',
        retryError,
      );
      return;
    }
  }
  if (abandoned()) return;
  await onOpened(hub);
}

/** Connects, or reconciles when already connected. Concurrent calls share one start. */
export async function startSignalR(): Promise<void> {
  const token = await accessToken(HUB_TOKEN_VALIDITY_SECONDS);
  if (!token) {
    setStatus('disconnected');
    setLatency(null);
    return;
  }
  if (isConnected(state.connection)) {
    try {
      await reconcileGroups();
    } catch (error) {
      fail('error', 'joining the hub groups failed', error);
    }
    return;
  }
  if (state.startInProgress) {
    await state.startInProgress;
    return;
  }
  const run: Promise<void> = runStart()
    .catch((error: unknown) => fail('error', 'starting the realtime connection failed', error))
    .finally(() => {
      if (state.startInProgress === run) state.startInProgress = null;
    });
  state.startInProgress = run;
  await run;
}

/** Disconnects and forgets every group. */
export async function stopSignalR(): Promise<void> {
  supersedeStart();
  emptyWantedGroups();
  state.wasConnected = false;
  await dropConnection();
  resetCatchUp();
  setStatus('disconnected');
  setLatency(null);
  setOwnMemberStatus('offline');
}

/** Drops the connection and connects anew; the wanted groups carry over. */
export async function restartSignalR(): Promise<void> {
  const token = await accessToken(RESTART_TOKEN_VALIDITY_SECONDS);
  if (!token) {
    await stopSignalR();
    return;
  }
  supersedeStart();
  await dropConnection();
  await startSignalR();
}
