// The state the voice views render: the session, its participants, the
// server-wide voice members, the microphone flags, screen shares and cameras.
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../core/stores/bindHook';
import type { VoiceParticipant } from '../core/types';
import type { ConnectionQualityValue, RoomClient, RoomTrack } from './roomClient';

export type VoiceScope = 'channel' | 'conversation';
export type ScreenShareResolution = '720p' | '900p' | '1080p';

export interface ScreenSharePreferences {
  resolution: ScreenShareResolution;
  frameRate: 30 | 60;
  includeAudio: boolean;
}

export interface ScreenShareEntry {
  userId: string;
  displayName: string;
  label: string;
  surfaceLabel: string;
  isLocal: boolean;
  videoTrack: RoomTrack | null;
  audioTrack: RoomTrack | null;
}

export interface CameraTrackEntry {
  userId: string;
  isLocal: boolean;
  videoTrack: RoomTrack;
}

export interface VoiceStoreState {
  activeScope: VoiceScope | null;
  activeChannelId: string | null;
  activeConversationId: string | null;
  room: RoomClient | null;
  participants: VoiceParticipant[];
  channelParticipants: Record<string, VoiceParticipant[]>;
  conversationParticipants: Record<string, VoiceParticipant[]>;
  isMuted: boolean;
  canPublishMicrophone: boolean;
  canShareScreen: boolean;
  manualMutePreference: boolean;
  pushToTalkPressed: boolean;
  isDeafened: boolean;
  connecting: boolean;
  connectionQuality: ConnectionQualityValue;
  screenShares: ScreenShareEntry[];
  activeScreenShareUserId: string | null;
  screenShareStarting: boolean;
  screenSharePreferences: ScreenSharePreferences;
  cameraTracks: CameraTrackEntry[];
  localCameraEnabled: boolean;
  cameraStarting: boolean;
}

export interface VoiceStoreActions {
  setRoom: (room: RoomClient | null) => void;
  setActiveChannel: (id: string | null) => void;
  setActiveConversation: (id: string | null) => void;
  setParticipants: (list: VoiceParticipant[]) => void;
  setChannelParticipantsSnapshot: (
    ids: string[],
    map: Record<string, VoiceParticipant[] | undefined>,
  ) => void;
  setConversationParticipantsSnapshot: (
    ids: string[],
    map: Record<string, VoiceParticipant[] | undefined>,
  ) => void;
  updateUserProfile: (
    userId: string,
    patch: { displayName?: string; avatarUrl?: string | null },
  ) => void;
  updateParticipant: (userId: string, patch: Partial<VoiceParticipant>) => void;
  addParticipant: (participant: VoiceParticipant) => void;
  removeParticipant: (userId: string) => void;
  upsertChannelParticipant: (channelId: string, participant: VoiceParticipant) => void;
  upsertConversationParticipant: (conversationId: string, participant: VoiceParticipant) => void;
  removeChannelParticipant: (channelId: string, userId: string) => void;
  removeConversationParticipant: (conversationId: string, userId: string) => void;
  setMuted: (value: boolean) => void;
  setManualMutePreference: (value: boolean) => void;
  setPushToTalkPressed: (value: boolean) => void;
  setDeafened: (value: boolean) => void;
  setConnecting: (value: boolean) => void;
  setConnectionQuality: (value: ConnectionQualityValue) => void;
  setSessionPublishCapabilities: (rights: {
    canPublishMicrophone: boolean;
    canShareScreen: boolean;
  }) => void;
  setScreenShares: (list: ScreenShareEntry[]) => void;
  setActiveScreenShare: (userId: string | null) => void;
  setScreenShareStarting: (value: boolean) => void;
  setScreenSharePreferences: (value: ScreenSharePreferences) => void;
  setCameraTracks: (list: CameraTrackEntry[]) => void;
  setLocalCameraEnabled: (value: boolean) => void;
  setCameraStarting: (value: boolean) => void;
  resetConnection: () => void;
  resetAll: () => void;
}

export type VoiceStore = VoiceStoreState & VoiceStoreActions;

export function defaultScreenSharePreferences(): ScreenSharePreferences {
  return { resolution: '1080p', frameRate: 30, includeAudio: false };
}

export function initialVoiceState(): VoiceStoreState {
  return {
    activeScope: null,
    activeChannelId: null,
    activeConversationId: null,
    room: null,
    participants: [],
    channelParticipants: {},
    conversationParticipants: {},
    isMuted: false,
    canPublishMicrophone: false,
    canShareScreen: false,
    manualMutePreference: false,
    pushToTalkPressed: false,
    isDeafened: false,
    connecting: false,
    connectionQuality: 'unknown',
    screenShares: [],
    activeScreenShareUserId: null,
    screenShareStarting: false,
    screenSharePreferences: defaultScreenSharePreferences(),
    cameraTracks: [],
    localCameraEnabled: false,
    cameraStarting: false,
  };
}

function withoutUser(list: VoiceParticipant[], userId: string): VoiceParticipant[] {
  return list.filter((entry) => entry.userId !== userId);
}

function upsert(list: VoiceParticipant[] | undefined, participant: VoiceParticipant) {
  return [...withoutUser(list ?? [], participant.userId), participant];
}

function patchUser(
  list: VoiceParticipant[],
  userId: string,
  patch: Partial<VoiceParticipant>,
): VoiceParticipant[] {
  return list.map((entry) => (entry.userId === userId ? { ...entry, ...patch } : entry));
}

function patchMap(
  map: Record<string, VoiceParticipant[]>,
  userId: string,
  patch: Partial<VoiceParticipant>,
): Record<string, VoiceParticipant[]> {
  const next: Record<string, VoiceParticipant[]> = {};
  for (const [id, list] of Object.entries(map)) next[id] = patchUser(list, userId, patch);
  return next;
}

function snapshot(
  current: Record<string, VoiceParticipant[]>,
  ids: string[],
  map: Record<string, VoiceParticipant[] | undefined>,
): Record<string, VoiceParticipant[]> {
  const next = { ...current };
  for (const id of ids) next[id] = map[id] ?? [];
  return next;
}

export function createVoiceStore() {
  return createStore<VoiceStore>()((set, get) => {
    /** Applies `change` to the active room's list (copied from `participants` when missing). */
    const withActiveList = (
      state: VoiceStoreState,
      change: (list: VoiceParticipant[]) => VoiceParticipant[],
      copyMissing: boolean,
    ): Partial<VoiceStoreState> => {
      if (state.activeScope === 'channel' && state.activeChannelId) {
        const held = state.channelParticipants[state.activeChannelId];
        const base = held ?? (copyMissing ? state.participants : []);
        return {
          channelParticipants: {
            ...state.channelParticipants,
            [state.activeChannelId]: change(base),
          },
        };
      }
      if (state.activeScope === 'conversation' && state.activeConversationId) {
        const held = state.conversationParticipants[state.activeConversationId];
        const base = held ?? (copyMissing ? state.participants : []);
        return {
          conversationParticipants: {
            ...state.conversationParticipants,
            [state.activeConversationId]: change(base),
          },
        };
      }
      return {};
    };

    return {
      ...initialVoiceState(),
      setRoom: (room) => set({ room }),
      setActiveChannel: (id) =>
        set({
          activeScope: id ? 'channel' : null,
          activeChannelId: id,
          activeConversationId: null,
        }),
      setActiveConversation: (id) =>
        set({
          activeScope: id ? 'conversation' : null,
          activeConversationId: id,
          activeChannelId: null,
        }),
      setParticipants: (list) =>
        set((state) => ({ participants: list, ...withActiveList(state, () => list, false) })),
      setChannelParticipantsSnapshot: (ids, map) =>
        set((state) => ({ channelParticipants: snapshot(state.channelParticipants, ids, map) })),
      setConversationParticipantsSnapshot: (ids, map) =>
        set((state) => ({
          conversationParticipants: snapshot(state.conversationParticipants, ids, map),
        })),
      updateUserProfile: (userId, patch) =>
        set((state) => ({
          participants: patchUser(state.participants, userId, patch),
          channelParticipants: patchMap(state.channelParticipants, userId, patch),
          conversationParticipants: patchMap(state.conversationParticipants, userId, patch),
          screenShares:
            patch.displayName === undefined
              ? state.screenShares
              : state.screenShares.map((entry) =>
                  entry.userId === userId
                    ? { ...entry, displayName: patch.displayName ?? entry.displayName }
                    : entry,
                ),
        })),
      updateParticipant: (userId, patch) =>
        set((state) => ({
          participants: patchUser(state.participants, userId, patch),
          ...withActiveList(state, (list) => patchUser(list, userId, patch), true),
        })),
      addParticipant: (participant) =>
        set((state) => ({
          participants: upsert(state.participants, participant),
          ...withActiveList(state, (list) => upsert(list, participant), true),
        })),
      removeParticipant: (userId) =>
        set((state) => ({
          participants: withoutUser(state.participants, userId),
          ...withActiveList(state, (list) => withoutUser(list, userId), true),
          screenShares: state.screenShares.filter((entry) => entry.userId !== userId),
          activeScreenShareUserId:
            state.activeScreenShareUserId === userId ? null : state.activeScreenShareUserId,
        })),
      upsertChannelParticipant: (channelId, participant) =>
        set((state) => ({
          channelParticipants: {
            ...state.channelParticipants,
            [channelId]: upsert(state.channelParticipants[channelId], participant),
          },
        })),
      upsertConversationParticipant: (conversationId, participant) =>
        set((state) => ({
          conversationParticipants: {
            ...state.conversationParticipants,
            [conversationId]: upsert(state.conversationParticipants[conversationId], participant),
          },
        })),
      removeChannelParticipant: (channelId, userId) =>
        set((state) => ({
          channelParticipants: {
            ...state.channelParticipants,
            [channelId]: withoutUser(state.channelParticipants[channelId] ?? [], userId),
          },
        })),
      removeConversationParticipant: (conversationId, userId) =>
        set((state) => ({
          conversationParticipants: {
            ...state.conversationParticipants,
            [conversationId]: withoutUser(
              state.conversationParticipants[conversationId] ?? [],
              userId,
            ),
          },
        })),
      setMuted: (isMuted) => set({ isMuted }),
      setManualMutePreference: (manualMutePreference) => set({ manualMutePreference }),
      setPushToTalkPressed: (pushToTalkPressed) => set({ pushToTalkPressed }),
      setDeafened: (isDeafened) => set({ isDeafened }),
      setConnecting: (connecting) => set({ connecting }),
      setConnectionQuality: (connectionQuality) => set({ connectionQuality }),
      setSessionPublishCapabilities: ({ canPublishMicrophone, canShareScreen }) =>
        set({ canPublishMicrophone, canShareScreen }),
      setScreenShares: (screenShares) =>
        set((state) => ({
          screenShares,
          activeScreenShareUserId: screenShares.some(
            (entry) => entry.userId === state.activeScreenShareUserId,
          )
            ? state.activeScreenShareUserId
            : null,
        })),
      setActiveScreenShare: (activeScreenShareUserId) => set({ activeScreenShareUserId }),
      setScreenShareStarting: (screenShareStarting) => set({ screenShareStarting }),
      setScreenSharePreferences: (screenSharePreferences) => set({ screenSharePreferences }),
      setCameraTracks: (cameraTracks) =>
        set((state) => ({
          cameraTracks,
          localCameraEnabled: cameraTracks.some((entry) => entry.isLocal)
            ? state.localCameraEnabled
            : false,
        })),
      setLocalCameraEnabled: (localCameraEnabled) => set({ localCameraEnabled }),
      setCameraStarting: (cameraStarting) => set({ cameraStarting }),
      resetConnection: () => {
        const { channelParticipants, conversationParticipants } = get();
        set({ ...initialVoiceState(), channelParticipants, conversationParticipants });
      },
      resetAll: () => set(initialVoiceState()),
    };
  });
}

export const voiceStore = createVoiceStore();
export const useVoiceStore = bindHook(voiceStore);
