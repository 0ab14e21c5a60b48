// Transient view state of the member surfaces: the one open popout, the one
// open actions menu and the one open moderation dialog.
import { createStore } from 'zustand/vanilla';
import type { AnchorRect } from '../../messaging/content/contentActions';
import { bindHook } from '../../core/stores/bindHook';

export type PopoutSource = 'member-list' | 'message-author' | 'message-mention';

export interface MemberPopoutRequest {
  serverId: string;
  userId: string;
  anchorRect: AnchorRect | null;
  source: PopoutSource;
}

export interface MemberPopoutStore {
  popout: MemberPopoutRequest | null;
  openPopout: (request: MemberPopoutRequest) => void;
  closePopout: () => void;
}

export const memberPopoutStore = createStore<MemberPopoutStore>()((set) => ({
  popout: null,
  openPopout: (popout) => set({ popout }),
  closePopout: () => set({ popout: null }),
}));
export const useMemberPopoutStore = bindHook(memberPopoutStore);

export type MenuSource = 'member-list' | 'message-author';

export interface MemberMenuRequest {
  serverId: string;
  userId: string;
  x: number;
  y: number;
  source: MenuSource;
}

export type ModerationDialogKind = 'kick' | 'timeout' | 'ban';

export interface ModerationDialogRequest {
  kind: ModerationDialogKind;
  serverId: string;
  userId: string;
  source: MenuSource;
}

export interface MemberMenuStore {
  menu: MemberMenuRequest | null;
  dialog: ModerationDialogRequest | null;
  openMenu: (menu: MemberMenuRequest) => void;
  closeMenu: () => void;
  openDialog: (dialog: ModerationDialogRequest) => void;
  closeDialog: () => void;
}

export const memberMenuStore = createStore<MemberMenuStore>()((set) => ({
  menu: null,
  dialog: null,
  openMenu: (menu) => set({ menu }),
  closeMenu: () => set({ menu: null }),
  openDialog: (dialog) => set({ dialog, menu: null }),
  closeDialog: () => set({ dialog: null }),
}));
export const useMemberMenuStore = bindHook(memberMenuStore);
