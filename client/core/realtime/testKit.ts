// A scripted stand-in for the SignalR hub connection and the services around
// it, so the realtime module can be driven step by step in unit tests.
import { vi } from 'vitest';
import { authStore } from '../session/authStore';
import {
  channelMessageStore,
  conversationStore,
  friendsStore,
  notificationStore,
  presencePreferenceStore,
  readStateStore,
  realtimeStatusStore,
  serverStore,
  toastStore,
  workspaceStore,
} from '../stores';
import type {
  Channel,
  ChannelMessage,
  CurrentUser,
  Member,
  NotificationItem,
  Server,
  VoiceParticipant,
} from '../types';
import { resetCatchUp } from './catchUp';
import { HubConnectionState, type HubOptions, type RealtimeHub } from './hub';
import { configureRealtime, resetRealtimeServices } from './services';
import { resetRealtimeState } from './state';
import type { RealtimeVoice, VoiceSessionView } from './voice';

type Callback = (error?: Error) => void;
type ReconnectedCallback = (connectionId?: string) => void;

export class FakeHub implements RealtimeHub {
  state: HubConnectionState = HubConnectionState.Disconnected;
  /** Every invocation, in order, as [method, ...args]. */
  readonly calls: unknown[][] = [];
  readonly handlers = new Map<string, (...args: unknown[]) => void>();
  /** Outcomes of the next start() calls; a start without one succeeds. */
  readonly startOutcomes: (() => Promise<void>)[] = [];
  startCount = 0;
  stopCount = 0;
  /** Answers invocations; resolves at once unless replaced. */
  answer: (method: string, args: unknown[]) => Promise<unknown> = () => Promise.resolve(undefined);
  private readonly closed: Callback[] = [];
  private readonly reconnecting: Callback[] = [];
  private readonly reconnected: ReconnectedCallback[] = [];

  constructor(readonly options: HubOptions) {}

  async start(): Promise<void> {
    this.startCount += 1;
    this.state = HubConnectionState.Connecting;
    const outcome = this.startOutcomes.shift();
    try {
      if (outcome) await outcome();
    } catch (error) {
      this.state = HubConnectionState.Disconnected;
      throw error;
    }
    if (this.state === HubConnectionState.Connecting) this.state = HubConnectionState.Connected;
  }

  async stop(): Promise<void> {
    this.stopCount += 1;
    if (this.state === HubConnectionState.Disconnected) return;
    this.state = HubConnectionState.Disconnected;
    await Promise.resolve();
    for (const callback of this.closed) callback();
  }

  invoke(method: string, ...args: unknown[]): Promise<unknown> {
    this.calls.push([method, ...args]);
    return this.answer(method, args);
  }

  on(event: string, handler: (...args: unknown[]) => void): void {
    this.handlers.set(event, handler);
  }

  onclose(callback: Callback): void {
    this.closed.push(callback);
  }

  onreconnecting(callback: Callback): void {
    this.reconnecting.push(callback);
  }

  onreconnected(callback: ReconnectedCallback): void {
    this.reconnected.push(callback);
  }

  /** Delivers a hub event as the SignalR client would. */
  emit(event: string, ...args: unknown[]): void {
    const handler = this.handlers.get(event);
    if (!handler) throw new Error(`no handler for ${event}`);
    handler(...args);
  }

  loseConnection(): void {
    this.state = HubConnectionState.Reconnecting;
    for (const callback of this.reconnecting) callback(new Error('lost'));
  }

  reconnect(): void {
    this.state = HubConnectionState.Connected;
    for (const callback of this.reconnected) callback('new-id');
  }

  giveUp(): void {
    this.state = HubConnectionState.Disconnected;
    for (const callback of this.closed) callback(new Error('retries exhausted'));
  }

  /** The invoked methods (with their id) after `from`. */
  methodsSince(from = 0): string[] {
    return this.calls
      .slice(from)
      .filter(([method]) => method !== 'Ping')
      .map(([method, id]) => `${String(method)} ${String(id)}`);
  }
}

export function createFakeVoice(session: Partial<VoiceSessionView> = {}) {
  const view: VoiceSessionView = {
    activeScope: null,
    activeChannelId: null,
    activeConversationId: null,
    ...session,
  };
  const voice = {
    view,
    session: () => view,
    setChannelParticipantsSnapshot: vi.fn<RealtimeVoice['setChannelParticipantsSnapshot']>(),
    upsertChannelParticipant: vi.fn<(id: string, p: VoiceParticipant) => void>(),
    removeChannelParticipant: vi.fn<(id: string, userId: string) => void>(),
    upsertConversationParticipant: vi.fn<(id: string, p: VoiceParticipant) => void>(),
    removeConversationParticipant: vi.fn<(id: string, userId: string) => void>(),
    addParticipant: vi.fn<(p: VoiceParticipant) => void>(),
    removeParticipant: vi.fn<(userId: string) => void>(),
    updateUserProfile: vi.fn<RealtimeVoice['updateUserProfile']>(),
    leaveVoiceChannel: vi.fn<() => Promise<void>>(async () => undefined),
    joinVoiceChannel: vi.fn<(channelId: string) => Promise<void>>(async () => undefined),
    syncServerVoiceMuteState: vi.fn<(serverId: string, isMuted: boolean) => Promise<void>>(
      async () => undefined,
    ),
    refreshConversationVoiceParticipants: vi.fn<(conversationId: string) => Promise<void>>(
      async () => undefined,
    ),
  };
  return voice satisfies RealtimeVoice;
}

export type FakeVoice = ReturnType<typeof createFakeVoice>;

export const OWN_ID = 'me';
export const REST = 'https://chat.test/api';

export interface Harness {
  hubs: FakeHub[];
  /** The most recently built hub. */
  hub: () => FakeHub;
  token: { value: string | null };
  clock: { now: number };
  refreshSession: ReturnType<typeof vi.fn<() => Promise<boolean>>>;
  fetch: ReturnType<
    typeof vi.fn<
      (
        url: string,
        init: RequestInit,
        settings?: { minValiditySeconds?: number },
      ) => Promise<Response | null>
    >
  >;
  updateMyStatus: ReturnType<typeof vi.fn<(status: string) => Promise<unknown>>>;
  loadServerSnapshot: ReturnType<typeof vi.fn<(serverId: string) => Promise<Channel[]>>>;
  offerDesktopNotification: ReturnType<typeof vi.fn<(item: NotificationItem) => void>>;
  voice: FakeVoice;
  /** Hub events to apply to every hub built from now on. */
  prepareHub: (hub: FakeHub) => void;
}

/** Lets every pending promise chain run to its end. */
export async function flush(): Promise<void> {
  for (let i = 0; i < 30; i += 1) await Promise.resolve();
}

export function currentUser(extra: Partial<CurrentUser> = {}): CurrentUser {
  return {
    id: OWN_ID,
    username: 'me',
    displayName: 'Me',
    email: 'me@example.test',
    avatarUrl: null,
    bannerUrl: null,
    aboutMe: null,
    pronouns: null,
    status: 'online',
    isPlatformAdmin: false,
    allowDirectMessagesFromNonFriends: true,
    ...extra,
  };
}

export function server(id: string): Server {
  return {
    id,
    name: `Server ${id}`,
    ownerId: 'owner',
    memberCount: 1,
    createdAt: '2024-01-01T00:00:00Z',
    currentUserPermissions: [],
  };
}

export function channel(id: string, serverId: string, type = 'text'): Channel {
  return {
    id,
    serverId,
    categoryId: null,
    name: id,
    type,
    position: 0,
    slowmodeSeconds: 0,
    effectivePermissions: [],
  };
}

export function member(userId: string, extra: Partial<Member> = {}): Member {
  return {
    userId,
    username: userId,
    displayName: `User ${userId}`,
    avatarUrl: null,
    status: 'online',
    roleIds: [],
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: '2024-01-01T00:00:00Z',
    isBot: false,
    ...extra,
  };
}

export function message(id: string, channelId: string, extra: Partial<ChannelMessage> = {}) {
  return {
    id,
    channelId,
    authorId: 'other',
    authorDisplayName: 'Other',
    authorAvatarUrl: null,
    content: `message ${id}`,
    createdAt: '2024-05-01T10:00:00Z',
    isDeleted: false,
    attachments: [],
    reactions: [],
    ...extra,
  } satisfies ChannelMessage;
}

export function jsonResponse(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

function resetStores(): void {
  localStorage.clear();
  presencePreferenceStore.getState().reset();
  channelMessageStore.getState().reset();
  realtimeStatusStore.getState().reset();
  serverStore.getState().reset();
  readStateStore.getState().reset();
  friendsStore.getState().reset();
  conversationStore.getState().reset();
  workspaceStore.getState().reset();
  notificationStore.getState().reset();
  toastStore.setState({ toasts: [] });
  authStore.setState({ user: null, isAuthenticated: false });
}

/** Fresh module state, fresh stores, a signed-in user and scripted services. */
export function setUpHarness(): Harness {
  resetRealtimeState();
  resetCatchUp();
  resetRealtimeServices();
  resetStores();
  const user = currentUser();
  authStore.setState({ user, isAuthenticated: true });
  localStorage.setItem('user', JSON.stringify(user));
  localStorage.setItem('accessToken', 'token-1');

  const hubs: FakeHub[] = [];
  const harness: Harness = {
    hubs,
    hub: () => {
      const last = hubs[hubs.length - 1];
      if (!last) throw new Error('no hub was built');
      return last;
    },
    token: { value: 'token-1' },
    clock: { now: 1000 },
    refreshSession: vi.fn(async () => false),
    fetch: vi.fn(async () => jsonResponse({})),
    updateMyStatus: vi.fn(async () => undefined),
    loadServerSnapshot: vi.fn(async () => []),
    offerDesktopNotification: vi.fn<(item: NotificationItem) => void>(),
    voice: createFakeVoice(),
    prepareHub: () => undefined,
  };
  configureRealtime({
    hubUrl: 'https://chat.test/hubs/chat',
    restBase: REST,
    createHub: (options) => {
      const hub = new FakeHub(options);
      hubs.push(hub);
      harness.prepareHub(hub);
      return hub;
    },
    getAccessToken: async () => harness.token.value,
    refreshSession: () => harness.refreshSession(),
    authorizedFetch: (url, init, settings) => harness.fetch(url, init, settings),
    hasStoredAccessToken: () => harness.token.value !== null,
    updateMyStatus: (status) => harness.updateMyStatus(status),
    loadServerSnapshot: (serverId) => harness.loadServerSnapshot(serverId),
    voice: harness.voice,
    offerDesktopNotification: (item) => harness.offerDesktopNotification(item),
    translate: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    now: () => harness.clock.now,
  });
  return harness;
}

/** Clears every timer and the module state after a test. */
export function tearDownHarness(): void {
  resetRealtimeState();
  resetCatchUp();
  resetRealtimeServices();
}
