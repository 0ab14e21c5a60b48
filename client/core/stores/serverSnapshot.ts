import type { StoreApi } from 'zustand/vanilla';
import {
  toVoiceParticipant,
  type Category,
  type Channel,
  type ChannelReadState,
  type Command,
  type Member,
  type MemberDirectoryPage,
  type Role,
  type Server,
  type VoiceChannelSnapshot,
  type VoiceParticipant,
} from '../types';
import { readStateStore, type ReadStateStore } from './readStateStore';
import { serverStore, type ServerStore } from './serverStore';

/** Size of the first member directory page of a server. */
export const FIRST_DIRECTORY_PAGE_LIMIT = 120;

/** The REST calls the snapshot needs. */
export interface ServerSnapshotApi {
  getServer: (serverId: string) => Promise<Server>;
  getChannelCategories: (serverId: string) => Promise<Category[]>;
  getChannels: (serverId: string) => Promise<Channel[]>;
  getMembers: (serverId: string) => Promise<Member[]>;
  getMemberDirectoryPage: (
    serverId: string,
    options: { limit: number; cursor?: string },
  ) => Promise<MemberDirectoryPage>;
  getChannelReadStates: (serverId: string) => Promise<ChannelReadState[]>;
  getRoles: (serverId: string) => Promise<Role[]>;
  getCommands: (serverId: string) => Promise<Command[]>;
  getVoiceState: (serverId: string) => Promise<VoiceChannelSnapshot[]>;
}

/** Where the voice participants of a server's voice channels go. */
export interface VoiceSnapshotSink {
  setChannelParticipantsSnapshot: (
    channelIds: string[],
    participants: Record<string, VoiceParticipant[]>,
  ) => void;
}

export interface ServerSnapshotDeps {
  api: ServerSnapshotApi;
  voice: VoiceSnapshotSink;
  servers?: StoreApi<ServerStore>;
  readStates?: StoreApi<ReadStateStore>;
}

/**
 * Loads everything the client holds about one server. The nine requests run in
 * parallel; when any fails the promise rejects and nothing is stored. Resolves
 * with the channel list so the caller can pick the channel to show.
 */
export async function loadServerSnapshot(
  serverId: string,
  deps: ServerSnapshotDeps,
): Promise<Channel[]> {
  const { api, voice } = deps;
  const servers = deps.servers ?? serverStore;
  const readStates = deps.readStates ?? readStateStore;

  const [server, categories, channels, members, directory, reads, roles, commands, voiceState] =
    await Promise.all([
      api.getServer(serverId),
      api.getChannelCategories(serverId),
      api.getChannels(serverId),
      api.getMembers(serverId),
      api.getMemberDirectoryPage(serverId, { limit: FIRST_DIRECTORY_PAGE_LIMIT }),
      api.getChannelReadStates(serverId),
      api.getRoles(serverId),
      api.getCommands(serverId),
      api.getVoiceState(serverId),
    ]);

  const store = servers.getState();
  store.updateServer(server);
  store.setCategories(serverId, categories);
  store.setChannels(serverId, channels);
  store.setMembers(serverId, members);
  store.setMemberDirectoryPage(serverId, directory);
  store.setRoles(serverId, roles);
  store.setCommands(serverId, commands);

  const textIds = channels
    .filter((channel) => channel.type === 'text')
    .map((channel) => channel.id);
  readStates.getState().setServerSnapshots(textIds, reads);

  const voiceIds = channels
    .filter((channel) => channel.type === 'voice')
    .map((channel) => channel.id);
  const participants: Record<string, VoiceParticipant[]> = {};
  for (const snapshot of voiceState) {
    participants[snapshot.channelId] = (snapshot.participants ?? []).map(toVoiceParticipant);
  }
  voice.setChannelParticipantsSnapshot(voiceIds, participants);

  return channels;
}
