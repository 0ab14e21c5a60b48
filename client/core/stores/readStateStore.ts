import { createStore } from 'zustand/vanilla';
import type { ChannelReadState } from '../types';
import { bindHook } from './bindHook';
import { withKey, withoutKey, type IdMap } from './maps';

export interface ReadStateStoreState {
  counts: IdMap<number>;
  firstUnreadAt: IdMap<string>;
  firstUnreadMessageId: IdMap<string>;
  lastReadAt: IdMap<string>;
  lastReadMessageId: IdMap<string>;
  viewportChannelId: string | null;
  viewportAtBottom: boolean;
}

export interface ReadStateStoreActions {
  setServerSnapshots: (textChannelIds: string[], readStates: ChannelReadState[]) => void;
  applySnapshot: (readState: ChannelReadState) => void;
  incrementFromMessage: (channelId: string, messageId: string, createdAt: string) => void;
  clearCount: (channelId: string) => void;
  setViewportState: (channelId: string | null, atBottom: boolean) => void;
  reset: () => void;
}

export type ReadStateStore = ReadStateStoreState & ReadStateStoreActions;

type Markers = Pick<
  ReadStateStoreState,
  'counts' | 'firstUnreadAt' | 'firstUnreadMessageId' | 'lastReadAt' | 'lastReadMessageId'
>;

const MARKERS = [
  'firstUnreadAt',
  'firstUnreadMessageId',
  'lastReadAt',
  'lastReadMessageId',
] as const;

export function initialReadState(): ReadStateStoreState {
  return {
    counts: {},
    firstUnreadAt: {},
    firstUnreadMessageId: {},
    lastReadAt: {},
    lastReadMessageId: {},
    viewportChannelId: null,
    viewportAtBottom: false,
  };
}

/** Applies one read state (or none: count 0, markers removed) to `maps`. */
function applyReadState(
  maps: Markers,
  channelId: string,
  readState: ChannelReadState | null,
): Markers {
  const unread = readState?.unreadCount;
  const next: Markers = {
    ...maps,
    counts: withKey(
      maps.counts,
      channelId,
      typeof unread === 'number' && Number.isFinite(unread) ? Math.max(0, unread) : 0,
    ),
  };
  for (const marker of MARKERS) {
    const value = readState?.[marker];
    next[marker] =
      typeof value === 'string' && value.length > 0
        ? withKey(next[marker], channelId, value)
        : withoutKey(next[marker], channelId);
  }
  return next;
}

function markersOf(state: ReadStateStoreState): Markers {
  const { counts, firstUnreadAt, firstUnreadMessageId, lastReadAt, lastReadMessageId } = state;
  return { counts, firstUnreadAt, firstUnreadMessageId, lastReadAt, lastReadMessageId };
}

export function createReadStateStore() {
  return createStore<ReadStateStore>()((set) => ({
    ...initialReadState(),
    setServerSnapshots: (textChannelIds, readStates) =>
      set((state) => {
        const byChannel = new Map<string, ChannelReadState>();
        for (const readState of readStates) byChannel.set(readState.channelId, readState);
        let maps = markersOf(state);
        for (const channelId of textChannelIds) {
          maps = applyReadState(maps, channelId, byChannel.get(channelId) ?? null);
        }
        return maps;
      }),
    applySnapshot: (readState) =>
      set((state) => applyReadState(markersOf(state), readState.channelId, readState)),
    incrementFromMessage: (channelId, messageId, createdAt) =>
      set((state) => {
        const firstMissing = !state.firstUnreadAt[channelId];
        const idMissing = !state.firstUnreadMessageId[channelId];
        return {
          counts: withKey(state.counts, channelId, (state.counts[channelId] ?? 0) + 1),
          firstUnreadAt: firstMissing
            ? withKey(state.firstUnreadAt, channelId, createdAt)
            : state.firstUnreadAt,
          firstUnreadMessageId: idMissing
            ? withKey(state.firstUnreadMessageId, channelId, messageId)
            : state.firstUnreadMessageId,
        };
      }),
    clearCount: (channelId) => set((state) => ({ counts: withKey(state.counts, channelId, 0) })),
    setViewportState: (viewportChannelId, viewportAtBottom) =>
      set((state) =>
        state.viewportChannelId === viewportChannelId && state.viewportAtBottom === viewportAtBottom
          ? state
          : { viewportChannelId, viewportAtBottom },
      ),
    reset: () => set(initialReadState()),
  }));
}

export const readStateStore = createReadStateStore();
export const useReadStateStore = bindHook(readStateStore);
