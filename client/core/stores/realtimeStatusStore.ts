import { createStore } from 'zustand/vanilla';
import type { RealtimeStatus, TypingEntry } from '../types';
import { bindHook } from './bindHook';
import { withKey, withoutKey, type IdMap } from './maps';

export interface RealtimeStatusStoreState {
  status: RealtimeStatus;
  latencyMs: number | null;
  /** Channel or conversation id → who is typing there, latest typer last. */
  typing: IdMap<TypingEntry[]>;
}

export interface RealtimeStatusStoreActions {
  setStatus: (status: RealtimeStatus) => void;
  setLatency: (ms: number | null) => void;
  setTyping: (scopeId: string, entry: TypingEntry) => void;
  clearTyping: (scopeId: string, userId: string) => void;
  reset: () => void;
}

export type RealtimeStatusStore = RealtimeStatusStoreState & RealtimeStatusStoreActions;

export function initialRealtimeStatusState(): RealtimeStatusStoreState {
  return { status: 'disconnected', latencyMs: null, typing: {} };
}

export function createRealtimeStatusStore() {
  return createStore<RealtimeStatusStore>()((set) => ({
    ...initialRealtimeStatusState(),
    setStatus: (status) => set({ status }),
    setLatency: (latencyMs) => set({ latencyMs }),
    setTyping: (scopeId, entry) =>
      set((state) => {
        const others = (state.typing[scopeId] ?? []).filter((held) => held.userId !== entry.userId);
        return { typing: withKey(state.typing, scopeId, [...others, entry]) };
      }),
    clearTyping: (scopeId, userId) =>
      set((state) => {
        const held = state.typing[scopeId];
        // Expiry timers fire for entries that are already gone: notify nobody.
        if (!held || !held.some((entry) => entry.userId === userId)) return state;
        const rest = held.filter((entry) => entry.userId !== userId);
        return {
          typing:
            rest.length > 0
              ? withKey(state.typing, scopeId, rest)
              : withoutKey(state.typing, scopeId),
        };
      }),
    reset: () => set(initialRealtimeStatusState()),
  }));
}

export const realtimeStatusStore = createRealtimeStatusStore();
export const useRealtimeStatusStore = bindHook(realtimeStatusStore);
