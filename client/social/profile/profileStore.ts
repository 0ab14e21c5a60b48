// The profile shown in the ProfileModal: one target at a time.
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../../core/stores/bindHook';

export interface ProfileTarget {
  userId: string;
  /** The server whose member record and roles the profile shows. */
  serverId?: string | null;
}

export interface ProfileStoreState {
  profile: ProfileTarget | null;
}

export interface ProfileStoreActions {
  openProfile: (target: ProfileTarget) => void;
  closeProfile: () => void;
}

export type ProfileStore = ProfileStoreState & ProfileStoreActions;

export function createProfileStore() {
  return createStore<ProfileStore>()((set) => ({
    profile: null,
    // A new object each time, so that reopening the same user starts afresh.
    openProfile: (target) => set({ profile: { ...target } }),
    closeProfile: () => set({ profile: null }),
  }));
}

export const profileStore = createProfileStore();
export const useProfileStore = bindHook(profileStore);
