// View state of the channel sidebar that outlives one render: which
// categories are collapsed, which server's layout is being saved, which
// member moves are pending, and the drag in progress.
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../../../core/stores/bindHook';
import type { DropTarget, LayoutItem } from '../dropTargets';
import type { Point } from './dragMath';

export interface ItemDrag {
  serverId: string;
  item: LayoutItem;
  name: string;
  symbol: string;
  subtitleKey: string;
  start: Point;
  pointer: Point;
  /** False while the press has not yet moved 6 px. */
  active: boolean;
  target: DropTarget | null;
}

export interface MemberDrag {
  serverId: string;
  userId: string;
  name: string;
  sourceChannelId: string;
  start: Point;
  pointer: Point;
  active: boolean;
  targetChannelId: string | null;
}

export interface SidebarState {
  collapsed: Record<string, true>;
  reordering: Record<string, true>;
  /** Keys `serverId:userId` of member moves waiting for their answer. */
  pendingMoves: Record<string, true>;
  itemDrag: ItemDrag | null;
  memberDrag: MemberDrag | null;
}

export interface SidebarActions {
  toggleCollapsed: (categoryId: string) => void;
  setReordering: (serverId: string, on: boolean) => void;
  setPendingMove: (serverId: string, userId: string, on: boolean) => void;
  reset: () => void;
}

function toggled(map: Record<string, true>, key: string, on: boolean): Record<string, true> {
  if (on === !!map[key]) return map;
  if (on) return { ...map, [key]: true };
  return Object.fromEntries(Object.entries(map).filter(([held]) => held !== key)) as Record<
    string,
    true
  >;
}

function initialState(): SidebarState {
  return { collapsed: {}, reordering: {}, pendingMoves: {}, itemDrag: null, memberDrag: null };
}

export const pendingMoveKey = (serverId: string, userId: string) => `${serverId}:${userId}`;

export const sidebarStore = createStore<SidebarState & SidebarActions>()((set) => ({
  ...initialState(),
  toggleCollapsed: (categoryId) =>
    set((state) => ({
      collapsed: toggled(state.collapsed, categoryId, !state.collapsed[categoryId]),
    })),
  setReordering: (serverId, on) =>
    set((state) => ({ reordering: toggled(state.reordering, serverId, on) })),
  setPendingMove: (serverId, userId, on) =>
    set((state) => ({
      pendingMoves: toggled(state.pendingMoves, pendingMoveKey(serverId, userId), on),
    })),
  reset: () => set(initialState()),
}));

export const useSidebarStore = bindHook(sidebarStore);
