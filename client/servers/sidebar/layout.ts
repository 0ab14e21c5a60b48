// Moves one channel or category to a drop target and renumbers the whole tree.
// The result carries every category and channel of the server, so it can
// replace the server's lists at once and be sent as one layout request.
import type { ChannelLayout } from '../../core/api/models';
import type { Locale } from '../../core/i18n/tables';
import { buildChannelTree, type LayoutCategory, type LayoutChannel } from './channelTree';
import type { DropTarget, LayoutItem } from './dropTargets';

export interface ComputedLayout<C extends LayoutCategory, H extends LayoutChannel> {
  /** Copies of the categories, in top-level order, renumbered. */
  categories: C[];
  /** Copies of the channels in tree order, renumbered; unplaceable ones last, untouched. */
  channels: H[];
}

type Ref = { kind: 'category' | 'channel'; id: string };

function clamp(value: number, max: number): number {
  return Math.min(Math.max(value, 0), max);
}

/**
 * The slot index of the target as drawn before the item was taken out: when
 * the item left the same sequence at a lower index, every later slot moved up
 * by one. The lowering comes before the clamp so the slot after the last
 * entry still means "at the end".
 */
function insertionIndex(targetIndex: number, removedAt: number | null, length: number): number {
  const lowered = removedAt !== null && removedAt < targetIndex ? targetIndex - 1 : targetIndex;
  return clamp(lowered, length);
}

/** The new layout after moving `item` to `target`, or null when the move is invalid. */
export function computeLayout<C extends LayoutCategory, H extends LayoutChannel>(
  categories: readonly C[],
  channels: readonly H[],
  item: LayoutItem,
  target: DropTarget,
  locale?: Locale,
): ComputedLayout<C, H> | null {
  if (Number.isNaN(target.index)) return null;
  const targetIndex = Math.trunc(target.index);

  // 1. The sequences as drawn.
  const tree = buildChannelTree(categories, channels, locale);
  const topLevel: Ref[] = tree.topLevel.map((entry) =>
    entry.kind === 'category'
      ? { kind: 'category', id: entry.category.id }
      : { kind: 'channel', id: entry.channel.id },
  );
  const children = new Map<string, string[]>();
  for (const entry of tree.topLevel) {
    if (entry.kind === 'category') {
      children.set(
        entry.category.id,
        entry.channels.map((channel) => channel.id),
      );
    }
  }

  // 2. Take the item out, remembering where it was.
  let removedFromTop: number | null = null;
  let removedFromCategory: { categoryId: string; index: number } | null = null;
  const topIndex = topLevel.findIndex((ref) => ref.kind === item.kind && ref.id === item.id);
  if (topIndex >= 0) {
    topLevel.splice(topIndex, 1);
    removedFromTop = topIndex;
  } else if (item.kind === 'channel') {
    for (const [categoryId, list] of children) {
      const index = list.indexOf(item.id);
      if (index >= 0) {
        list.splice(index, 1);
        removedFromCategory = { categoryId, index };
        break;
      }
    }
  }
  if (removedFromTop === null && removedFromCategory === null) return null;

  // 3. Put it in.
  if (target.kind === 'topLevel') {
    topLevel.splice(insertionIndex(targetIndex, removedFromTop, topLevel.length), 0, item);
  } else {
    if (item.kind !== 'channel') return null;
    const list = children.get(target.categoryId);
    if (!list) return null;
    const removedAt =
      removedFromCategory?.categoryId === target.categoryId ? removedFromCategory.index : null;
    list.splice(insertionIndex(targetIndex, removedAt, list.length), 0, item.id);
  }

  // 4. Renumber every sequence from 0.
  const categoryById = new Map(categories.map((category) => [category.id, category]));
  const channelById = new Map(channels.map((channel) => [channel.id, channel]));
  const nextCategories: C[] = [];
  const nextChannels: H[] = [];
  topLevel.forEach((ref, position) => {
    if (ref.kind === 'category') {
      nextCategories.push({ ...categoryById.get(ref.id)!, position });
      children.get(ref.id)!.forEach((id, index) => {
        nextChannels.push({ ...channelById.get(id)!, categoryId: ref.id, position: index });
      });
    } else {
      nextChannels.push({ ...channelById.get(ref.id)!, categoryId: null, position });
    }
  });
  for (const orphan of tree.orphans) nextChannels.push({ ...orphan });
  return { categories: nextCategories, channels: nextChannels };
}

/** The largest position, given to a created item so it starts at the very end. */
export const NEW_ITEM_POSITION = Number.MAX_SAFE_INTEGER;

/**
 * Places a just-created category or channel at the target: it is appended at
 * the end of its sequence, then moved like a dragged item.
 */
export function computeLayoutWithNewItem<C extends LayoutCategory, H extends LayoutChannel>(
  categories: readonly C[],
  channels: readonly H[],
  created: { kind: 'category'; category: C } | { kind: 'channel'; channel: H },
  target: DropTarget,
  locale?: Locale,
): ComputedLayout<C, H> | null {
  if (created.kind === 'category') {
    const category = { ...created.category, position: NEW_ITEM_POSITION };
    const others = categories.filter((c) => c.id !== category.id);
    return computeLayout(
      [...others, category],
      channels,
      { kind: 'category', id: category.id },
      target,
      locale,
    );
  }
  const channel = { ...created.channel, position: NEW_ITEM_POSITION };
  const others = channels.filter((c) => c.id !== channel.id);
  return computeLayout(
    categories,
    [...others, channel],
    { kind: 'channel', id: channel.id },
    target,
    locale,
  );
}

/** The body of the layout request: every category and every channel. */
export function toLayoutRequest(layout: {
  categories: readonly LayoutCategory[];
  channels: readonly LayoutChannel[];
}): ChannelLayout {
  return {
    categories: layout.categories.map(({ id, position }) => ({ id, position })),
    channels: layout.channels.map(({ id, categoryId, position }) => ({
      id,
      categoryId: categoryId ?? null,
      position,
    })),
  };
}
