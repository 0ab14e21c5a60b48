import { createStore } from 'zustand/vanilla';
import { LOCAL_STORAGE_KEYS } from '../settings/storageKeys';
import {
  getLocalStorage,
  readStorageItem,
  removeStorageItem,
  resolveStorage,
  writeStorageItem,
} from '../settings/storage';
import { isPresence, type Presence } from '../types';
import { bindHook } from './bindHook';

export interface PresencePreferenceStore {
  preference: Presence;
  setPreference: (value: Presence) => void;
  reset: () => void;
}

const KEY = LOCAL_STORAGE_KEYS.presencePreference;

export function createPresencePreferenceStore(access: () => Storage | null = getLocalStorage) {
  const storage = () => resolveStorage(access);
  const stored = readStorageItem(storage(), KEY);
  return createStore<PresencePreferenceStore>()((set) => ({
    preference: isPresence(stored) ? stored : 'online',
    setPreference: (value) => {
      if (!writeStorageItem(storage(), KEY, value)) {
        console.warn('[presence] presence preference could not be stored');
      }
      set({ preference: value });
    },
    reset: () => {
      removeStorageItem(storage(), KEY);
      set({ preference: 'online' });
    },
  }));
}

export const presencePreferenceStore = createPresencePreferenceStore();
export const usePresencePreferenceStore = bindHook(presencePreferenceStore);
