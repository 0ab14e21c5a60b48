import { createStore } from 'zustand/vanilla';
import type {
  Category,
  Channel,
  Command,
  Member,
  MemberDirectoryPage,
  MemberDirectoryState,
  Role,
  Server,
} from '../types';
import { bindHook } from './bindHook';
import { definedFields, mapEveryList, mapList, withoutKey, type IdMap } from './maps';

export interface ServerStoreState {
  servers: Server[];
  activeServerId: string | null;
  categories: IdMap<Category[]>;
  channels: IdMap<Channel[]>;
  members: IdMap<Member[]>;
  memberDirectory: IdMap<Member[]>;
  memberDirectoryState: IdMap<MemberDirectoryState>;
  roles: IdMap<Role[]>;
  commands: IdMap<Command[]>;
  activeChannelId: string | null;
  activeTextChannelId: string | null;
}

export interface ServerStoreActions {
  setServers: (servers: Server[]) => void;
  addServer: (server: Server) => void;
  updateServer: (server: Server) => void;
  removeServer: (serverId: string) => void;
  setActiveServer: (serverId: string | null) => void;
  setCategories: (serverId: string, categories: Category[]) => void;
  setChannels: (serverId: string, channels: Channel[]) => void;
  setMembers: (serverId: string, members: Member[]) => void;
  setRoles: (serverId: string, roles: Role[]) => void;
  setCommands: (serverId: string, commands: Command[]) => void;
  addCategory: (category: Category) => void;
  addChannel: (channel: Channel) => void;
  setMemberDirectoryPage: (serverId: string, page: MemberDirectoryPage) => void;
  appendMemberDirectoryPage: (serverId: string, page: MemberDirectoryPage) => void;
  setMemberDirectoryLoading: (serverId: string, loading: boolean) => void;
  updateMemberRoles: (serverId: string, userId: string, roleIds: string[]) => void;
  updateMemberMute: (serverId: string, userId: string, isMuted: boolean) => void;
  updateMemberTextMute: (serverId: string, userId: string, isTextMuted: boolean) => void;
  updateMemberTimeout: (serverId: string, userId: string, timedOutUntil: string | null) => void;
  updateMemberMentionsEnabled: (serverId: string, userId: string, mentionsEnabled: boolean) => void;
  setActiveChannel: (channelId: string | null) => void;
  setActiveTextChannel: (channelId: string | null) => void;
  updateMemberStatus: (userId: string, status: string) => void;
  updateMemberProfile: (userId: string, partial: Partial<Member>) => void;
  reset: () => void;
}

export type ServerStore = ServerStoreState & ServerStoreActions;

export function initialServerState(): ServerStoreState {
  return {
    servers: [],
    activeServerId: null,
    categories: {},
    channels: {},
    members: {},
    memberDirectory: {},
    memberDirectoryState: {},
    roles: {},
    commands: {},
    activeChannelId: null,
    activeTextChannelId: null,
  };
}

/**
 * Merges a directory page into the held directory: a member already listed is
 * replaced where it stands, a new one is appended. No user is ever listed twice
 * and earlier positions never move.
 */
export function mergeMemberDirectory(held: Member[], page: Member[]): Member[] {
  if (page.length === 0) return held;
  const merged = [...held];
  const positions = new Map<string, number>();
  merged.forEach((member, index) => positions.set(member.userId, index));
  for (const member of page) {
    const position = positions.get(member.userId);
    if (position === undefined) {
      positions.set(member.userId, merged.length);
      merged.push(member);
    } else {
      merged[position] = member;
    }
  }
  return merged;
}

function patchUser(list: Member[], userId: string, patch: Partial<Member>): Member[] {
  return mapList(list, (member) => (member.userId === userId ? { ...member, ...patch } : member));
}

export function createServerStore() {
  return createStore<ServerStore>()((set) => {
    // Sets one field on a member in both lists of one server.
    const patchMember = (serverId: string, userId: string, patch: Partial<Member>) =>
      set((state) => {
        const next: Partial<ServerStoreState> = {};
        const members = state.members[serverId];
        if (members)
          next.members = { ...state.members, [serverId]: patchUser(members, userId, patch) };
        const directory = state.memberDirectory[serverId];
        if (directory) {
          next.memberDirectory = {
            ...state.memberDirectory,
            [serverId]: patchUser(directory, userId, patch),
          };
        }
        return next;
      });

    // Applies a patch to the user's entry in every server.
    const patchMemberEverywhere = (userId: string, patch: Partial<Member>) =>
      set((state) => {
        const update = (member: Member) =>
          member.userId === userId ? { ...member, ...patch } : member;
        return {
          members: mapEveryList(state.members, update),
          memberDirectory: mapEveryList(state.memberDirectory, update),
        };
      });

    return {
      ...initialServerState(),
      setServers: (servers) => set({ servers }),
      addServer: (server) => set((state) => ({ servers: [...state.servers, server] })),
      updateServer: (server) =>
        set((state) => ({
          servers: mapList(state.servers, (held) => (held.id === server.id ? server : held)),
        })),
      removeServer: (serverId) =>
        set((state) => {
          const wasActive = state.activeServerId === serverId;
          return {
            servers: state.servers.filter((server) => server.id !== serverId),
            categories: withoutKey(state.categories, serverId),
            channels: withoutKey(state.channels, serverId),
            members: withoutKey(state.members, serverId),
            memberDirectory: withoutKey(state.memberDirectory, serverId),
            memberDirectoryState: withoutKey(state.memberDirectoryState, serverId),
            roles: withoutKey(state.roles, serverId),
            commands: withoutKey(state.commands, serverId),
            ...(wasActive
              ? { activeServerId: null, activeChannelId: null, activeTextChannelId: null }
              : {}),
          };
        }),
      setActiveServer: (serverId) =>
        set((state) => {
          const channels = serverId === null ? [] : (state.channels[serverId] ?? []);
          const firstText = channels.find((channel) => channel.type === 'text')?.id ?? null;
          return {
            activeServerId: serverId,
            activeChannelId: firstText,
            activeTextChannelId: firstText,
          };
        }),
      setCategories: (serverId, categories) =>
        set((state) => ({ categories: { ...state.categories, [serverId]: categories } })),
      setChannels: (serverId, channels) =>
        set((state) => ({ channels: { ...state.channels, [serverId]: channels } })),
      setMembers: (serverId, members) =>
        set((state) => ({ members: { ...state.members, [serverId]: members } })),
      setRoles: (serverId, roles) =>
        set((state) => ({ roles: { ...state.roles, [serverId]: roles } })),
      setCommands: (serverId, commands) =>
        set((state) => ({ commands: { ...state.commands, [serverId]: commands } })),
      addCategory: (category) =>
        set((state) => ({
          categories: {
            ...state.categories,
            [category.serverId]: [...(state.categories[category.serverId] ?? []), category],
          },
        })),
      addChannel: (channel) =>
        set((state) => ({
          channels: {
            ...state.channels,
            [channel.serverId]: [...(state.channels[channel.serverId] ?? []), channel],
          },
        })),
      setMemberDirectoryPage: (serverId, page) =>
        set((state) => ({
          memberDirectory: { ...state.memberDirectory, [serverId]: page.members },
          memberDirectoryState: {
            ...state.memberDirectoryState,
            [serverId]: { nextCursor: page.nextCursor ?? null, loading: false },
          },
        })),
      appendMemberDirectoryPage: (serverId, page) =>
        set((state) => ({
          memberDirectory: {
            ...state.memberDirectory,
            [serverId]: mergeMemberDirectory(state.memberDirectory[serverId] ?? [], page.members),
          },
          memberDirectoryState: {
            ...state.memberDirectoryState,
            [serverId]: { nextCursor: page.nextCursor ?? null, loading: false },
          },
        })),
      setMemberDirectoryLoading: (serverId, loading) =>
        set((state) => ({
          memberDirectoryState: {
            ...state.memberDirectoryState,
            [serverId]: {
              nextCursor: state.memberDirectoryState[serverId]?.nextCursor ?? null,
              loading,
            },
          },
        })),
      updateMemberRoles: (serverId, userId, roleIds) => patchMember(serverId, userId, { roleIds }),
      updateMemberMute: (serverId, userId, isMuted) => patchMember(serverId, userId, { isMuted }),
      updateMemberTextMute: (serverId, userId, isTextMuted) =>
        patchMember(serverId, userId, { isTextMuted }),
      updateMemberTimeout: (serverId, userId, timedOutUntil) =>
        patchMember(serverId, userId, { timedOutUntil }),
      updateMemberMentionsEnabled: (serverId, userId, mentionsEnabled) =>
        patchMember(serverId, userId, { mentionsEnabled }),
      setActiveChannel: (activeChannelId) => set({ activeChannelId }),
      setActiveTextChannel: (activeTextChannelId) => set({ activeTextChannelId }),
      updateMemberStatus: (userId, status) => patchMemberEverywhere(userId, { status }),
      updateMemberProfile: (userId, partial) =>
        patchMemberEverywhere(userId, definedFields(partial)),
      reset: () => set(initialServerState()),
    };
  });
}

export const serverStore = createServerStore();
export const useServerStore = bindHook(serverStore);
