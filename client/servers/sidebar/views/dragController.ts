// Pointer dragging of channels, categories and voice members. A press records
// the start; 6 px of movement starts the drag; the release drops on the
// current target. A move without a pressed button, a cancelled pointer or the
// window losing focus cancels. The click that ends a drag is swallowed.
import {
  acceptDropTarget,
  sameDropTarget,
  targetAfterLeave,
  type DropTarget,
} from '../dropTargets';
import type { LayoutItem } from '../dropTargets';
import { passedDragThreshold, type Point } from './dragMath';
import { sidebarStore, type ItemDrag, type MemberDrag } from './sidebarStore';

const ITEM_BODY_CLASS = 'is-channel-dragging';
const MEMBER_BODY_CLASS = 'is-voice-member-dragging';

let clickSuppressed = false;
let detach: (() => void) | null = null;

/** True from the end of a drag until the next turn of the event loop. */
export function isClickSuppressed(): boolean {
  return clickSuppressed;
}

function suppressNextClick(): void {
  clickSuppressed = true;
  setTimeout(() => {
    clickSuppressed = false;
  }, 0);
}

interface PointerLike {
  clientX: number;
  clientY: number;
  buttons?: number;
}

function pointOf(event: PointerLike): Point {
  return { x: event.clientX, y: event.clientY };
}

function endDrag(): void {
  detach?.();
  detach = null;
  const { itemDrag, memberDrag } = sidebarStore.getState();
  if (itemDrag?.active || memberDrag?.active) suppressNextClick();
  document.body.classList.remove(ITEM_BODY_CLASS, MEMBER_BODY_CLASS);
  sidebarStore.setState({ itemDrag: null, memberDrag: null });
}

/** Stops any drag without dropping. */
export function cancelDrag(): void {
  if (sidebarStore.getState().itemDrag || sidebarStore.getState().memberDrag) endDrag();
}

/**
 * Window listeners for the life of one press. They listen in the capture
 * phase: the rows and slots stop their pointer moves from bubbling (so that a
 * category's area does not override the row under the pointer), which would
 * otherwise hide every move over the tree from a bubbling window listener.
 */
function attach(onMove: (event: PointerEvent) => void, onRelease: () => void): void {
  detach?.();
  const move = (event: PointerEvent) => {
    if (event.buttons === 0) {
      cancelDrag();
      return;
    }
    onMove(event);
  };
  const up = () => onRelease();
  const cancel = () => cancelDrag();
  window.addEventListener('pointermove', move, true);
  window.addEventListener('pointerup', up, true);
  window.addEventListener('pointercancel', cancel, true);
  window.addEventListener('blur', cancel);
  detach = () => {
    window.removeEventListener('pointermove', move, true);
    window.removeEventListener('pointerup', up, true);
    window.removeEventListener('pointercancel', cancel, true);
    window.removeEventListener('blur', cancel);
  };
}

export interface ItemPress {
  serverId: string;
  item: LayoutItem;
  name: string;
  symbol: string;
  subtitleKey: string;
  /** Called on a release over a target. */
  onDrop: (item: LayoutItem, target: DropTarget) => void;
}

/** A primary-button press on a channel or category row. */
export function pressItem(press: ItemPress, event: PointerLike & { button: number }): void {
  if (event.button !== 0) return;
  const start = pointOf(event);
  const drag: ItemDrag = {
    serverId: press.serverId,
    item: press.item,
    name: press.name,
    symbol: press.symbol,
    subtitleKey: press.subtitleKey,
    start,
    pointer: start,
    active: false,
    target: null,
  };
  sidebarStore.setState({ itemDrag: drag, memberDrag: null });
  attach(
    (move) => {
      const held = sidebarStore.getState().itemDrag;
      if (!held) return;
      const pointer = pointOf(move);
      const active = held.active || passedDragThreshold(held.start, pointer);
      if (active && !held.active) document.body.classList.add(ITEM_BODY_CLASS);
      sidebarStore.setState({ itemDrag: { ...held, pointer, active } });
    },
    () => {
      const held = sidebarStore.getState().itemDrag;
      endDrag();
      if (held?.active && held.target) press.onDrop(held.item, held.target);
    },
  );
}

/** The pointer is over a slot, row or category area that stands for `target`. */
export function hoverTarget(target: DropTarget): void {
  const drag = sidebarStore.getState().itemDrag;
  if (!drag?.active) return;
  const accepted = acceptDropTarget(drag.item.kind, target);
  // A category being dragged ignores targets inside categories.
  if (accepted === null || sameDropTarget(drag.target, accepted)) return;
  sidebarStore.setState({ itemDrag: { ...drag, target: accepted } });
}

/** The pointer left the element of `target`. */
export function leaveTarget(target: DropTarget): void {
  const drag = sidebarStore.getState().itemDrag;
  if (!drag?.active) return;
  const next = targetAfterLeave(drag.target, target);
  if (next !== drag.target) sidebarStore.setState({ itemDrag: { ...drag, target: next } });
}

export interface MemberPress {
  serverId: string;
  userId: string;
  name: string;
  sourceChannelId: string;
  onDrop: (userId: string, sourceChannelId: string, targetChannelId: string) => void;
}

/** A primary-button press on a voice member. */
export function pressMember(press: MemberPress, event: PointerLike & { button: number }): void {
  if (event.button !== 0) return;
  const start = pointOf(event);
  const drag: MemberDrag = {
    serverId: press.serverId,
    userId: press.userId,
    name: press.name,
    sourceChannelId: press.sourceChannelId,
    start,
    pointer: start,
    active: false,
    targetChannelId: null,
  };
  sidebarStore.setState({ memberDrag: drag, itemDrag: null });
  attach(
    (move) => {
      const held = sidebarStore.getState().memberDrag;
      if (!held) return;
      const pointer = pointOf(move);
      const active = held.active || passedDragThreshold(held.start, pointer);
      if (active && !held.active) document.body.classList.add(MEMBER_BODY_CLASS);
      sidebarStore.setState({ memberDrag: { ...held, pointer, active } });
    },
    () => {
      const held = sidebarStore.getState().memberDrag;
      endDrag();
      if (held?.active && held.targetChannelId) {
        press.onDrop(held.userId, held.sourceChannelId, held.targetChannelId);
      }
    },
  );
}

/** The pointer is over a voice channel. */
export function hoverVoiceChannel(channelId: string): void {
  const drag = sidebarStore.getState().memberDrag;
  if (!drag?.active || drag.targetChannelId === channelId) return;
  if (channelId === drag.sourceChannelId) return;
  sidebarStore.setState({ memberDrag: { ...drag, targetChannelId: channelId } });
}

export function leaveVoiceChannelTarget(channelId: string): void {
  const drag = sidebarStore.getState().memberDrag;
  if (!drag?.active || drag.targetChannelId !== channelId) return;
  sidebarStore.setState({ memberDrag: { ...drag, targetChannelId: null } });
}
