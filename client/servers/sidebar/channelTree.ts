// Order of the channel tree. The top level mixes categories and channels that
// sit in no category; each category holds its own sequence of channels.
// Positions compare only within one sequence.
import { compareText } from '../../core/i18n/format';
import type { Locale } from '../../core/i18n/tables';
import type { Category, Channel } from '../../core/types/records';

export type LayoutCategory = Pick<Category, 'id' | 'position'>;
export type LayoutChannel = Pick<Channel, 'id' | 'categoryId' | 'position'>;

export type TopLevelEntry<C extends LayoutCategory, H extends LayoutChannel> =
  { kind: 'category'; category: C; channels: H[] } | { kind: 'channel'; channel: H };

export interface ChannelTree<C extends LayoutCategory, H extends LayoutChannel> {
  topLevel: TopLevelEntry<C, H>[];
  /** Channels whose category is not known; the tree does not show them. */
  orphans: H[];
}

/** By `position`, ties by `id`. */
export function compareByPosition(
  a: { id: string; position: number },
  b: { id: string; position: number },
  locale?: Locale,
): number {
  if (a.position !== b.position) return a.position < b.position ? -1 : 1;
  return compareText(a.id, b.id, locale);
}

export function sortCategories<C extends LayoutCategory>(
  categories: readonly C[],
  locale?: Locale,
): C[] {
  return [...categories].sort((a, b) => compareByPosition(a, b, locale));
}

export function buildChannelTree<C extends LayoutCategory, H extends LayoutChannel>(
  categories: readonly C[],
  channels: readonly H[],
  locale?: Locale,
): ChannelTree<C, H> {
  const children = new Map<string, H[]>(categories.map((category) => [category.id, []]));
  const topLevel: TopLevelEntry<C, H>[] = [];
  const orphans: H[] = [];
  for (const channel of channels) {
    const categoryId = channel.categoryId ?? null;
    if (categoryId === null) topLevel.push({ kind: 'channel', channel });
    else if (children.has(categoryId)) children.get(categoryId)!.push(channel);
    else orphans.push(channel);
  }
  for (const category of categories) {
    const list = children.get(category.id)!;
    list.sort((a, b) => compareByPosition(a, b, locale));
    topLevel.push({ kind: 'category', category, channels: list });
  }
  topLevel.sort((a, b) => compareByPosition(entryRecord(a), entryRecord(b), locale));
  return { topLevel, orphans };
}

export function entryRecord<C extends LayoutCategory, H extends LayoutChannel>(
  entry: TopLevelEntry<C, H>,
): C | H {
  return entry.kind === 'category' ? entry.category : entry.channel;
}
