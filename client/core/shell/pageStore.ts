import { createStore } from 'zustand/vanilla';
import { bindHook } from '../stores/bindHook';

/** View state of the application page and the overlays the shell owns. */
export interface ShellPageState {
  /** True until the page's first load ends. */
  loading: boolean;
  screenShareSettingsOpen: boolean;
  groupDialogOpen: boolean;
  groupSubmitting: boolean;
  quickSwitcherOpen: boolean;
}

export interface ShellPageActions {
  setLoading: (loading: boolean) => void;
  setScreenShareSettingsOpen: (open: boolean) => void;
  setGroupDialogOpen: (open: boolean) => void;
  setGroupSubmitting: (submitting: boolean) => void;
  setQuickSwitcherOpen: (open: boolean) => void;
  reset: () => void;
}

export type ShellPageStore = ShellPageState & ShellPageActions;

export function initialShellPageState(): ShellPageState {
  return {
    loading: true,
    screenShareSettingsOpen: false,
    groupDialogOpen: false,
    groupSubmitting: false,
    quickSwitcherOpen: false,
  };
}

export const shellPageStore = createStore<ShellPageStore>()((set) => ({
  ...initialShellPageState(),
  setLoading: (loading) => set({ loading }),
  setScreenShareSettingsOpen: (screenShareSettingsOpen) => set({ screenShareSettingsOpen }),
  setGroupDialogOpen: (groupDialogOpen) => set({ groupDialogOpen }),
  setGroupSubmitting: (groupSubmitting) => set({ groupSubmitting }),
  setQuickSwitcherOpen: (quickSwitcherOpen) => set({ quickSwitcherOpen }),
  reset: () => set(initialShellPageState()),
}));

export const useShellPageStore = bindHook(shellPageStore);
