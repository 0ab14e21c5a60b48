// Which server's settings window is open (one at a time).
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../../core/stores/bindHook';

export interface SettingsWindowStore {
  serverId: string | null;
  open: (serverId: string) => void;
  close: () => void;
}

export const settingsWindowStore = createStore<SettingsWindowStore>()((set) => ({
  serverId: null,
  open: (serverId) => set({ serverId }),
  close: () => set({ serverId: null }),
}));
export const useSettingsWindowStore = bindHook(settingsWindowStore);
