// Everything the shell takes from the rest of the client, gathered in one
// replaceable record. The parts that sit in later modules (voice, desktop
// services, the update screen) start as no-ops that say they are not wired;
// start-up code plugs the real ones in with `configureShell`, and tests
// replace the REST and realtime parts with fakes.
import { conversationApi } from '../api/endpoints/conversation';
import { friendsApi } from '../api/endpoints/friends';
import { inviteApi } from '../api/endpoints/invite';
import { notificationApi } from '../api/endpoints/notification';
import { serverApi } from '../api/endpoints/server';
import {
  configureRealtime,
  joinServer,
  restartSignalR,
  setPresence,
  startSignalR,
  stopSignalR,
} from '../realtime';
import type { CenterSnapshot, ServerSnapshotApi } from '../stores';
import type {
  Channel,
  ConversationSummary,
  FriendsOverview,
  Member,
  MemberDirectoryPage,
  Presence,
  Server,
  VoiceParticipant,
  VoiceParticipantEntry,
} from '../types';
import { idleUpdateState, type UpdateState } from './updateState';

/** The REST calls the shell makes. */
export interface ShellApi {
  servers: ServerSnapshotApi & {
    getAll: () => Promise<Server[]>;
    getMembers: (serverId: string) => Promise<Member[]>;
    getMemberDirectoryPage: (
      serverId: string,
      options: { limit?: number; cursor?: string },
    ) => Promise<MemberDirectoryPage>;
    sendDirectInvite: (
      serverId: string,
      targetUserId: string,
    ) => Promise<{ conversationId: string | null }>;
  };
  invites: {
    join: (code: string) => Promise<Server>;
    get: (code: string) => Promise<{ serverId: string }>;
  };
  notifications: {
    getCenter: () => Promise<CenterSnapshot>;
    markChannelAsRead: (channelId: string) => Promise<void>;
  };
  friends: {
    getOverview: () => Promise<FriendsOverview>;
    blockUser: (userId: string) => Promise<void>;
    unblockUser: (userId: string) => Promise<void>;
  };
  conversations: {
    getAll: () => Promise<ConversationSummary[]>;
    getConversation: (conversationId: string) => Promise<ConversationSummary>;
    createGroupConversation: (
      memberUserIds: string[],
      name?: string | null,
    ) => Promise<ConversationSummary>;
    getVoiceParticipants: (conversationId: string) => Promise<VoiceParticipantEntry[]>;
  };
}

/** The realtime operations the shell starts. */
export interface ShellRealtime {
  startSignalR: () => Promise<void>;
  stopSignalR: () => Promise<void>;
  restartSignalR: () => Promise<void>;
  joinServer: (serverId: string) => Promise<void>;
  setPresence: (presence: Presence) => Promise<void>;
  /** Hands the realtime module the structure reload it runs on structure events. */
  setSnapshotLoader: (load: (serverId: string) => Promise<Channel[]>) => void;
}

/** A voice session recorded before a reload. */
export interface VoiceResumeRecord {
  scope: 'channel' | 'conversation';
  roomId: string;
  serverId: string | null;
}

/** What the shell needs from the voice service and its store. */
export interface ShellVoice {
  clearViewedScreenShare: () => void;
  joinVoiceChannel: (channelId: string) => Promise<void> | void;
  leaveVoiceChannel: () => Promise<void> | void;
  joinConversationVoice: (conversationId: string) => Promise<void> | void;
  peekVoiceResume: () => VoiceResumeRecord | null;
  setChannelParticipantsSnapshot: (
    channelIds: string[],
    participants: Record<string, VoiceParticipant[]>,
  ) => void;
  setConversationParticipantsSnapshot: (
    conversationIds: string[],
    participants: Record<string, VoiceParticipant[]>,
  ) => void;
  /**
   * React hook: true while a screen share is being viewed and the user sits
   * in a voice channel of `serverId`.
   */
  useScreenShareInServer: (serverId: string | null) => boolean;
}

/** A tray menu action as the host emits it. */
export interface TrayAction {
  kind: string;
  presence?: unknown;
}

/** The codes that one deep link (or the start links) carried. */
export interface DeepLinkResult {
  handoffCode: string | null;
  inviteCode: string | null;
}

/** The identifiers a desktop notification carries back on a click. */
export interface NotificationTarget {
  notificationId?: string | null;
  friendshipId?: string | null;
  serverId?: string | null;
  channelId?: string | null;
  messageId?: string | null;
  conversationId?: string | null;
  conversationMessageId?: string | null;
}

/** Desktop services the root view drives. */
export interface ShellDesktop {
  syncTrayMenu: (isAuthenticated: boolean, presence: Presence) => Promise<void>;
  subscribeTrayActions: (handler: (action: TrayAction) => void) => () => void;
  /** The state the start-up update check begins in. */
  initialUpdateState: () => UpdateState;
  /** Runs the start-up update check, reporting each state; returns its cancel. */
  runStartupUpdateCheck: (onState: (state: UpdateState) => void) => () => void;
  /** Subscribes to deep links that open the running application; resolves with the unsubscribe. */
  subscribeDeepLinks: (handler: (result: DeepLinkResult) => void) => Promise<() => void>;
  /** The deep links the application was started with, parsed. */
  readStartDeepLinks: () => Promise<DeepLinkResult>;
  /** Sets the desktop notification click handler; returns its removal. */
  setNotificationClickHandler: (handler: (target: NotificationTarget) => void) => () => void;
  /** Starts keeping the push-to-talk shortcut registered; returns the stop. */
  startPushToTalk: () => () => void;
  /** Opens the add-server dialog. */
  openAddServer: () => void;
}

export interface ShellServices {
  api: ShellApi;
  realtime: ShellRealtime;
  voice: ShellVoice;
  desktop: ShellDesktop;
}

const reported = new Set<string>();

/** Logs once per hook that a later module has not plugged it in yet. */
export function reportNotWired(what: string): void {
  if (reported.has(what)) return;
  reported.add(what);
  console.info(`[app] ${what} not wired yet`);
}

function notWired<A extends unknown[], R>(what: string, result: (...args: A) => R) {
  return (...args: A): R => {
    reportNotWired(what);
    return result(...args);
  };
}

const noop = () => undefined;

function unwiredVoice(): ShellVoice {
  return {
    clearViewedScreenShare: noop,
    joinVoiceChannel: notWired('voice channel join', noop),
    leaveVoiceChannel: notWired('voice channel leave', noop),
    joinConversationVoice: notWired('conversation voice join', noop),
    peekVoiceResume: notWired('voice resume', () => null),
    setChannelParticipantsSnapshot: notWired('voice channel participants', noop),
    setConversationParticipantsSnapshot: notWired('conversation voice participants', noop),
    useScreenShareInServer: () => false,
  };
}

function unwiredDesktop(): ShellDesktop {
  return {
    syncTrayMenu: notWired('tray menu sync', () => Promise.resolve()),
    subscribeTrayActions: notWired('tray actions', () => noop),
    initialUpdateState: idleUpdateState,
    runStartupUpdateCheck: notWired('start-up update check', (onState) => {
      onState(idleUpdateState());
      return noop;
    }),
    subscribeDeepLinks: notWired('deep links', () => Promise.resolve(noop)),
    readStartDeepLinks: notWired('start deep links', () =>
      Promise.resolve({ handoffCode: null, inviteCode: null }),
    ),
    setNotificationClickHandler: notWired('desktop notification clicks', () => noop),
    startPushToTalk: notWired('push-to-talk shortcut', () => noop),
    openAddServer: notWired('add server dialog', noop),
  };
}

function defaultServices(): ShellServices {
  return {
    api: {
      servers: serverApi,
      invites: inviteApi,
      notifications: notificationApi,
      friends: friendsApi,
      conversations: conversationApi,
    },
    realtime: {
      startSignalR,
      stopSignalR,
      restartSignalR,
      joinServer,
      setPresence,
      setSnapshotLoader: (load) => configureRealtime({ loadServerSnapshot: load }),
    },
    voice: unwiredVoice(),
    desktop: unwiredDesktop(),
  };
}

let services: ShellServices = defaultServices();
const listeners = new Set<() => void>();

/** Plugs in services; groups not given keep their current value, given groups are merged. */
export function configureShell(overrides: {
  api?: Partial<ShellApi>;
  realtime?: Partial<ShellRealtime>;
  voice?: Partial<ShellVoice>;
  desktop?: Partial<ShellDesktop>;
}): void {
  services = {
    api: { ...services.api, ...overrides.api },
    realtime: { ...services.realtime, ...overrides.realtime },
    voice: { ...services.voice, ...overrides.voice },
    desktop: { ...services.desktop, ...overrides.desktop },
  };
  listeners.forEach((listener) => listener());
}

/** Back to the defaults (tests). */
export function resetShellServices(): void {
  services = defaultServices();
  listeners.forEach((listener) => listener());
}

export function shellServices(): ShellServices {
  return services;
}

/** Called whenever the services are replaced. */
export function onShellServicesChanged(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
