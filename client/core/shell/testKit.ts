// A scripted service world for the shell's tests: REST answers come from
// plain maps, and every realtime, voice and desktop call is recorded.
import { vi } from 'vitest';
import { ApiError } from '../api/errors';
import {
  channelMessageStore,
  conversationStore,
  friendsStore,
  notificationStore,
  readStateStore,
  realtimeStatusStore,
  serverStore,
  toastStore,
  workspaceStore,
  type CenterSnapshot,
} from '../stores';
import { channel, member, server } from '../stores/testFixtures';
import type {
  Channel,
  ConversationSummary,
  FriendsOverview,
  Member,
  MemberDirectoryPage,
  Server,
  VoiceParticipantEntry,
} from '../types';
import { shellPageStore } from './pageStore';
import type { ShellServices, VoiceResumeRecord } from './services';
import type { UpdateState } from './updateState';

export { channel, member, server };

export function textChannel(id: string, serverId: string, extra: Partial<Channel> = {}): Channel {
  return { ...channel(id, serverId, 'text'), effectivePermissions: ['ViewChannel'], ...extra };
}

export function voiceChannel(id: string, serverId: string): Channel {
  return { ...channel(id, serverId, 'voice'), effectivePermissions: ['ViewChannel'] };
}

export function summary(id: string, extra: Partial<ConversationSummary> = {}): ConversationSummary {
  return {
    id,
    type: 'direct',
    name: null,
    members: [],
    lastMessage: null,
    lastMessageAt: null,
    updatedAt: '2024-01-01T00:00:00Z',
    ...extra,
  };
}

export function apiFailure(code?: string, status = 409): ApiError {
  return new ApiError('http', status, code ? { code } : null);
}

export function emptyOverview(): FriendsOverview {
  return {
    friends: [],
    incomingRequests: [],
    outgoingRequests: [],
    blockedUsers: [],
    blockedByUsers: [],
  };
}

/** What the fake service knows; tests change it before acting. */
export interface FakeWorld {
  servers: Server[];
  channels: Record<string, Channel[]>;
  members: Record<string, Member[]>;
  directory: Record<string, MemberDirectoryPage>;
  conversations: ConversationSummary[];
  overview: FriendsOverview;
  center: CenterSnapshot;
  /** Invite code → server it joins, or the error the join fails with. */
  invites: Record<string, { server?: Server; error?: unknown; previewServerId?: string }>;
  resume: VoiceResumeRecord | null;
  /** Loads that fail: `servers`, `center`, `friends`, `conversations`, `snapshot:<id>`. */
  failing: Set<string>;
}

function fail(world: FakeWorld, what: string): Promise<never> | null {
  return world.failing.has(what) ? Promise.reject(apiFailure(undefined, 500)) : null;
}

function byId(world: FakeWorld, serverId: string): Server {
  const found = world.servers.find((entry) => entry.id === serverId);
  if (!found) throw apiFailure('servers.not_found', 404);
  return found;
}

export function createFakeWorld(): FakeWorld {
  return {
    servers: [],
    channels: {},
    members: {},
    directory: {},
    conversations: [],
    overview: emptyOverview(),
    center: { notifications: [], channelTagCounts: {}, unreadCount: 0 },
    invites: {},
    resume: null,
    failing: new Set(),
  };
}

export function createFakeServices(world: FakeWorld) {
  const snapshot = (serverId: string) => fail(world, `snapshot:${serverId}`);
  const services = {
    api: {
      servers: {
        getAll: vi.fn(async () => (await fail(world, 'servers')) ?? world.servers),
        getServer: vi.fn(async (id: string) => (await snapshot(id)) ?? byId(world, id)),
        getChannelCategories: vi.fn(async (id: string) => (await snapshot(id)) ?? []),
        getChannels: vi.fn(async (id: string) => (await snapshot(id)) ?? world.channels[id] ?? []),
        getMembers: vi.fn(async (id: string) => (await snapshot(id)) ?? world.members[id] ?? []),
        getMemberDirectoryPage: vi.fn<
          (id: string, options: { limit?: number; cursor?: string }) => Promise<MemberDirectoryPage>
        >(
          async (id) =>
            (await snapshot(id)) ??
            world.directory[id] ?? { members: world.members[id] ?? [], nextCursor: null },
        ),
        getChannelReadStates: vi.fn(async (id: string) => (await snapshot(id)) ?? []),
        getRoles: vi.fn(async (id: string) => (await snapshot(id)) ?? []),
        getCommands: vi.fn(async (id: string) => (await snapshot(id)) ?? []),
        getVoiceState: vi.fn(async (id: string) => (await snapshot(id)) ?? []),
        sendDirectInvite: vi.fn<
          (serverId: string, userId: string) => Promise<{ conversationId: string | null }>
        >(async () => ({ conversationId: 'dm-new' })),
      },
      invites: {
        join: vi.fn(async (code: string) => {
          const invite = world.invites[code];
          if (!invite) throw apiFailure('invites.not_found', 404);
          if (invite.error) throw invite.error;
          if (!invite.server) throw apiFailure('invites.not_found', 404);
          return invite.server;
        }),
        get: vi.fn(async (code: string) => {
          const invite = world.invites[code];
          const serverId = invite?.previewServerId ?? invite?.server?.id;
          if (!serverId) throw apiFailure('invites.not_found', 404);
          return { serverId };
        }),
      },
      notifications: {
        getCenter: vi.fn(async () => (await fail(world, 'center')) ?? world.center),
        markChannelAsRead: vi.fn<(channelId: string) => Promise<void>>(async () => undefined),
      },
      friends: {
        getOverview: vi.fn(async () => (await fail(world, 'friends')) ?? world.overview),
        blockUser: vi.fn<(userId: string) => Promise<void>>(async () => undefined),
        unblockUser: vi.fn<(userId: string) => Promise<void>>(async () => undefined),
      },
      conversations: {
        getAll: vi.fn(async () => (await fail(world, 'conversations')) ?? world.conversations),
        getConversation: vi.fn(async (id: string) => {
          const found = world.conversations.find((entry) => entry.id === id);
          if (!found) throw apiFailure('conversations.not_found', 404);
          return found;
        }),
        createGroupConversation: vi.fn(async (ids: string[], name?: string | null) =>
          summary('group-new', {
            type: 'group',
            name: name ?? null,
            members: ids.map((id) => ({
              userId: id,
              username: id,
              displayName: id,
              status: 'online',
              isOwner: false,
            })),
          }),
        ),
        getVoiceParticipants: vi.fn<(id: string) => Promise<VoiceParticipantEntry[]>>(
          async () => [],
        ),
      },
    },
    realtime: {
      startSignalR: vi.fn(async () => undefined),
      stopSignalR: vi.fn(async () => undefined),
      restartSignalR: vi.fn(async () => undefined),
      joinServer: vi.fn<(serverId: string) => Promise<void>>(async () => undefined),
      setPresence: vi.fn(async () => undefined),
      setSnapshotLoader: vi.fn(),
    },
    voice: {
      clearViewedScreenShare: vi.fn(),
      joinVoiceChannel: vi.fn(),
      leaveVoiceChannel: vi.fn(),
      joinConversationVoice: vi.fn(),
      peekVoiceResume: vi.fn(() => world.resume),
      setChannelParticipantsSnapshot: vi.fn(),
      setConversationParticipantsSnapshot: vi.fn(),
      useScreenShareInServer: () => false,
    },
    desktop: {
      syncTrayMenu: vi.fn(async () => undefined),
      subscribeTrayActions: vi.fn(() => () => undefined),
      initialUpdateState: (): UpdateState => ({
        phase: 'idle',
        version: null,
        detail: '',
        progress: null,
        downloadedBytes: 0,
        totalBytes: null,
      }),
      runStartupUpdateCheck: vi.fn(() => () => undefined),
      subscribeDeepLinks: vi.fn(async () => () => undefined),
      readStartDeepLinks: vi.fn(async () => ({ handoffCode: null, inviteCode: null })),
      setNotificationClickHandler: vi.fn(() => () => undefined),
      startPushToTalk: vi.fn(() => () => undefined),
      openAddServer: vi.fn(),
    },
  } satisfies ShellServices;
  return services;
}

export type FakeServices = ReturnType<typeof createFakeServices>;

export function resetStores(): void {
  serverStore.getState().reset();
  workspaceStore.getState().reset();
  conversationStore.getState().reset();
  friendsStore.getState().reset();
  notificationStore.getState().reset();
  readStateStore.getState().reset();
  channelMessageStore.getState().reset();
  realtimeStatusStore.getState().reset();
  shellPageStore.getState().reset();
  toastStore.setState({ toasts: [] });
}

export function toastTexts(): string[] {
  return toastStore.getState().toasts.map((toast) => `${toast.type}: ${toast.message}`);
}

/** Lets every pending promise settle. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}
