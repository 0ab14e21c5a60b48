// Which server dialog is open. The dialogs are drawn once, by the server
// rail, and opened from the rail, the empty state and the channel sidebar.
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../../core/stores/bindHook';

/** Where a delete or leave confirmation was opened; what follows success differs. */
export type ConfirmOrigin = 'list' | 'sidebar';

export interface ServerDialogState {
  addServerOpen: boolean;
  inviteServerId: string | null;
  confirm: { serverId: string; origin: ConfirmOrigin } | null;
}

export interface ServerDialogActions {
  openAddServer: () => void;
  openInvite: (serverId: string) => void;
  openConfirm: (serverId: string, origin: ConfirmOrigin) => void;
  closeAddServer: () => void;
  closeInvite: () => void;
  closeConfirm: () => void;
  reset: () => void;
}

export type ServerDialogStore = ServerDialogState & ServerDialogActions;

function initialState(): ServerDialogState {
  return { addServerOpen: false, inviteServerId: null, confirm: null };
}

export const serverDialogStore = createStore<ServerDialogStore>()((set) => ({
  ...initialState(),
  openAddServer: () => set({ addServerOpen: true }),
  openInvite: (inviteServerId) => set({ inviteServerId }),
  openConfirm: (serverId, origin) => set({ confirm: { serverId, origin } }),
  closeAddServer: () => set({ addServerOpen: false }),
  closeInvite: () => set({ inviteServerId: null }),
  closeConfirm: () => set({ confirm: null }),
  reset: () => set(initialState()),
}));

export const useServerDialogStore = bindHook(serverDialogStore);
