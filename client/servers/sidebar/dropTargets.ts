// Where a dragged or newly created channel or category goes. Indexes refer
// to the slots as drawn before the drag started.
import type { ChannelTree, LayoutCategory, LayoutChannel } from './channelTree';

export type DropTarget =
  { kind: 'topLevel'; index: number } | { kind: 'category'; categoryId: string; index: number };

export type LayoutItemKind = 'category' | 'channel';

export interface LayoutItem {
  kind: LayoutItemKind;
  id: string;
}

export function sameDropTarget(a: DropTarget | null, b: DropTarget | null): boolean {
  if (a === null || b === null) return a === b;
  if (a.kind === 'topLevel' || b.kind === 'topLevel') {
    return a.kind === b.kind && a.index === b.index;
  }
  return a.categoryId === b.categoryId && a.index === b.index;
}

/** A stable key for a target, e.g. for React keys and comparisons. */
export function dropTargetKey(target: DropTarget): string {
  return target.kind === 'topLevel'
    ? `top:${target.index}`
    : `category:${target.categoryId}:${target.index}`;
}

/** The slot before a row: its own index in its sequence. */
export function rowDropTarget(categoryId: string | null, index: number): DropTarget {
  return categoryId === null
    ? { kind: 'topLevel', index }
    : { kind: 'category', categoryId, index };
}

/** Hovering a category's header or children area targets the end of that category. */
export function categoryEndTarget(categoryId: string, channelCount: number): DropTarget {
  return { kind: 'category', categoryId, index: channelCount };
}

/** Target as the drag sees it: categories cannot be dropped into categories. */
export function acceptDropTarget(
  draggedKind: LayoutItemKind,
  target: DropTarget | null,
): DropTarget | null {
  if (target === null) return null;
  if (draggedKind === 'category' && target.kind === 'category') return null;
  return target;
}

/** Leaving a slot or row clears the target only while it is still the current one. */
export function targetAfterLeave(current: DropTarget | null, left: DropTarget): DropTarget | null {
  return sameDropTarget(current, left) ? null : current;
}

export interface DropSlot {
  target: DropTarget;
  key: string;
}

/**
 * Every thin slot of the tree: before the first top-level entry and after each
 * one; inside each category before its first channel and after each one.
 */
export function dropSlots<C extends LayoutCategory, H extends LayoutChannel>(
  tree: ChannelTree<C, H>,
): DropSlot[] {
  const slots: DropSlot[] = [];
  const add = (target: DropTarget) => slots.push({ target, key: dropTargetKey(target) });
  add({ kind: 'topLevel', index: 0 });
  tree.topLevel.forEach((entry, i) => {
    if (entry.kind === 'category') {
      const categoryId = entry.category.id;
      add({ kind: 'category', categoryId, index: 0 });
      entry.channels.forEach((_, j) => add({ kind: 'category', categoryId, index: j + 1 }));
    }
    add({ kind: 'topLevel', index: i + 1 });
  });
  return slots;
}
