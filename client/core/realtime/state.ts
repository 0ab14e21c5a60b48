// The module-wide state of the realtime connection: the one hub connection,
// the shared start, the probe and typing timers, and the groups wanted and
// joined. Only this folder changes it.
import type { RealtimeHub } from './hub';

type Timer = ReturnType<typeof setTimeout>;

export interface RealtimeState {
  connection: RealtimeHub | null;
  /** The pending start, shared by concurrent callers. */
  startInProgress: Promise<void> | null;
  /** Raised by stop and restart so that a start begun before them gives up. */
  lifecycle: number;
  /** A connection was open since the last stop: the next one opened follows an outage. */
  wasConnected: boolean;
  pingTimer: Timer | null;
  /** Raised whenever the probe stops, so a measurement in flight is dropped. */
  probeGeneration: number;
  /** `scopeId:userId` → expiry of a received typing indicator. */
  typingTimers: Map<string, Timer>;
  /** In the order the servers were first wanted. */
  desiredServerIds: Set<string>;
  joinedServerIds: Set<string>;
  desiredChannelId: string | null;
  joinedChannelId: string | null;
  desiredConversationId: string | null;
  joinedConversationId: string | null;
}

function initialState(): RealtimeState {
  return {
    connection: null,
    startInProgress: null,
    lifecycle: 0,
    wasConnected: false,
    pingTimer: null,
    probeGeneration: 0,
    typingTimers: new Map(),
    desiredServerIds: new Set(),
    joinedServerIds: new Set(),
    desiredChannelId: null,
    joinedChannelId: null,
    desiredConversationId: null,
    joinedConversationId: null,
  };
}

export const realtimeState: RealtimeState = initialState();

export function emptyJoinedGroups(): void {
  realtimeState.joinedServerIds = new Set();
  realtimeState.joinedChannelId = null;
  realtimeState.joinedConversationId = null;
}

export function emptyWantedGroups(): void {
  realtimeState.desiredServerIds = new Set();
  realtimeState.desiredChannelId = null;
  realtimeState.desiredConversationId = null;
}

export interface RealtimeGroups {
  desiredServerIds: string[];
  joinedServerIds: string[];
  desiredChannelId: string | null;
  joinedChannelId: string | null;
  desiredConversationId: string | null;
  joinedConversationId: string | null;
}

/** A copy of the wanted and joined groups, for diagnostics and tests. */
export function getRealtimeGroups(): RealtimeGroups {
  const state = realtimeState;
  return {
    desiredServerIds: [...state.desiredServerIds],
    joinedServerIds: [...state.joinedServerIds],
    desiredChannelId: state.desiredChannelId,
    joinedChannelId: state.joinedChannelId,
    desiredConversationId: state.desiredConversationId,
    joinedConversationId: state.joinedConversationId,
  };
}

/** Forgets everything without talking to the hub (tests). */
export function resetRealtimeState(): void {
  if (realtimeState.pingTimer !== null) clearTimeout(realtimeState.pingTimer);
  for (const timer of realtimeState.typingTimers.values()) clearTimeout(timer);
  const lifecycle = realtimeState.lifecycle + 1;
  const probeGeneration = realtimeState.probeGeneration + 1;
  Object.assign(realtimeState, initialState(), { lifecycle, probeGeneration });
}
