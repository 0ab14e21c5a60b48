import { describe, expect, it } from 'vitest';
import type { Category, Channel } from '../../core/types/records';
import { buildChannelTree } from './channelTree';
import type { DropTarget, LayoutItem } from './dropTargets';
import { computeLayout, computeLayoutWithNewItem, toLayoutRequest } from './layout';

const category = (id: string, position: number): Category => ({
  id,
  serverId: 's',
  name: id,
  position,
});

const channel = (id: string, categoryId: string | null, position: number): Channel => ({
  id,
  serverId: 's',
  categoryId,
  name: id,
  type: 'text',
  position,
  slowmodeSeconds: 0,
  effectivePermissions: [],
});

// Drawn tree (sparse positions on purpose):
//   t1, t2, A[a1 a2 a3], t3, B[b1]
const CATEGORIES = [category('B', 40), category('A', 20)];
const CHANNELS = [
  channel('b1', 'B', 7),
  channel('t3', null, 30),
  channel('a3', 'A', 9),
  channel('t1', null, 0),
  channel('a1', 'A', 1),
  channel('t2', null, 10),
  channel('a2', 'A', 5),
];

/** The tree as text, e.g. "t1 A[a1 a2]"; also checks that every sequence is numbered 0…n-1. */
function describeLayout(layout: { categories: Category[]; channels: Channel[] }): string {
  const tree = buildChannelTree(layout.categories, layout.channels, 'en');
  expect(tree.orphans).toEqual([]);
  tree.topLevel.forEach((entry, index) => {
    if (entry.kind === 'channel') {
      expect(entry.channel).toMatchObject({ position: index, categoryId: null });
    } else {
      expect(entry.category.position).toBe(index);
      entry.channels.forEach((c, j) =>
        expect(c).toMatchObject({ position: j, categoryId: entry.category.id }),
      );
    }
  });
  return tree.topLevel
    .map((entry) =>
      entry.kind === 'channel'
        ? entry.channel.id
        : `${entry.category.id}[${entry.channels.map((c) => c.id).join(' ')}]`,
    )
    .join(' ');
}

const top = (index: number): DropTarget => ({ kind: 'topLevel', index });
const inCategory = (categoryId: string, index: number): DropTarget => ({
  kind: 'category',
  categoryId,
  index,
});
const ch = (id: string): LayoutItem => ({ kind: 'channel', id });
const cat = (id: string): LayoutItem => ({ kind: 'category', id });

describe('computeLayout', () => {
  it.each([
    ['nothing moved renumbers from 0', ch('t1'), top(0), 't1 t2 A[a1 a2 a3] t3 B[b1]'],
    [
      'first top-level channel onto the slot after the second entry',
      ch('t1'),
      top(2),
      't2 t1 A[a1 a2 a3] t3 B[b1]',
    ],
    [
      'first top-level entry onto the last slot ends last',
      ch('t1'),
      top(5),
      't2 A[a1 a2 a3] t3 B[b1] t1',
    ],
    ['an index past the end is clamped', ch('t1'), top(99), 't2 A[a1 a2 a3] t3 B[b1] t1'],
    ['a negative index is clamped to 0', ch('t3'), top(-4), 't3 t1 t2 A[a1 a2 a3] B[b1]'],
    ['moving up needs no lowering', ch('t3'), top(1), 't1 t3 t2 A[a1 a2 a3] B[b1]'],
    ['a category moves along the top level', cat('B'), top(0), 'B[b1] t1 t2 A[a1 a2 a3] t3'],
    ['a category moves down', cat('A'), top(4), 't1 t2 t3 A[a1 a2 a3] B[b1]'],
    [
      'a channel out of a category onto top-level slot 0',
      ch('a2'),
      top(0),
      'a2 t1 t2 A[a1 a3] t3 B[b1]',
    ],
    [
      'a channel out of a category keeps the top-level index as drawn',
      ch('a1'),
      top(3),
      't1 t2 A[a2 a3] a1 t3 B[b1]',
    ],
    [
      'a top-level channel into a category',
      ch('t2'),
      inCategory('A', 1),
      't1 A[a1 t2 a2 a3] t3 B[b1]',
    ],
    [
      'within a category, down by one slot',
      ch('a1'),
      inCategory('A', 2),
      't1 t2 A[a2 a1 a3] t3 B[b1]',
    ],
    ['within a category, onto its end', ch('a1'), inCategory('A', 3), 't1 t2 A[a2 a3 a1] t3 B[b1]'],
    ['within a category, up', ch('a3'), inCategory('A', 0), 't1 t2 A[a3 a1 a2] t3 B[b1]'],
    [
      'into another category: no lowering',
      ch('a1'),
      inCategory('B', 1),
      't1 t2 A[a2 a3] t3 B[b1 a1]',
    ],
    ['onto its own slot in a category', ch('b1'), inCategory('B', 0), 't1 t2 A[a1 a2 a3] t3 B[b1]'],
  ])('%s', (_, item, target, expected) => {
    const layout = computeLayout(CATEGORIES, CHANNELS, item, target, 'en');
    expect(layout).not.toBeNull();
    expect(describeLayout(layout!)).toBe(expected);
  });

  it.each([
    ['a category onto a slot inside another category', cat('B'), inCategory('A', 1)],
    ['a category into itself', cat('A'), inCategory('A', 0)],
    ['an unknown channel', ch('ghost'), top(0)],
    ['an unknown category', cat('ghost'), top(0)],
    ['a category id given as a channel', ch('A'), top(0)],
    ['an unknown target category', ch('t1'), inCategory('ghost', 0)],
    ['an index that is not a number', ch('t1'), top(Number.NaN)],
  ])('%s is invalid and yields nothing', (_, item, target) => {
    expect(computeLayout(CATEGORIES, CHANNELS, item, target, 'en')).toBeNull();
  });

  it('works on copies and keeps every other field', () => {
    const before = JSON.stringify([CATEGORIES, CHANNELS]);
    const layout = computeLayout(CATEGORIES, CHANNELS, ch('a2'), top(0), 'en')!;
    expect(JSON.stringify([CATEGORIES, CHANNELS])).toBe(before);
    expect(layout.categories).toHaveLength(2);
    expect(layout.channels).toHaveLength(7);
    expect(layout.channels.find((c) => c.id === 'a2')).toEqual({
      ...CHANNELS.find((c) => c.id === 'a2'),
      categoryId: null,
      position: 0,
    });
  });

  it('carries channels of unknown categories along untouched', () => {
    const orphan = channel('lost', 'gone', 3);
    const layout = computeLayout(CATEGORIES, [...CHANNELS, orphan], ch('t1'), top(2), 'en')!;
    expect(layout.channels).toHaveLength(8);
    expect(layout.channels.find((c) => c.id === 'lost')).toEqual(orphan);
  });
});

describe('placing a created item', () => {
  it('puts a new channel exactly into the slot between two channels of a category', () => {
    const created = channel('new', 'A', 0);
    const layout = computeLayoutWithNewItem(
      CATEGORIES,
      CHANNELS,
      { kind: 'channel', channel: created },
      inCategory('A', 2),
      'en',
    );
    expect(describeLayout(layout!)).toBe('t1 t2 A[a1 a2 new a3] t3 B[b1]');
  });

  it('puts a new category at the top-level end or at a chosen slot', () => {
    const created = category('C', 0);
    const atEnd = computeLayoutWithNewItem(
      CATEGORIES,
      CHANNELS,
      { kind: 'category', category: created },
      top(5),
      'en',
    );
    expect(describeLayout(atEnd!)).toBe('t1 t2 A[a1 a2 a3] t3 B[b1] C[]');
    const atOne = computeLayoutWithNewItem(
      CATEGORIES,
      CHANNELS,
      { kind: 'category', category: created },
      top(1),
      'en',
    );
    expect(describeLayout(atOne!)).toBe('t1 C[] t2 A[a1 a2 a3] t3 B[b1]');
  });

  it('yields nothing for a new category aimed into a category', () => {
    const created = { kind: 'category' as const, category: category('C', 0) };
    expect(computeLayoutWithNewItem(CATEGORIES, CHANNELS, created, inCategory('A', 0))).toBeNull();
  });
});

describe('toLayoutRequest', () => {
  it('sends every category and channel with only the layout fields', () => {
    const layout = computeLayout(CATEGORIES, CHANNELS, ch('a2'), top(0), 'en')!;
    const body = toLayoutRequest(layout);
    expect(body.categories).toEqual([
      { id: 'A', position: 3 },
      { id: 'B', position: 5 },
    ]);
    expect(body.channels).toEqual([
      { id: 'a2', categoryId: null, position: 0 },
      { id: 't1', categoryId: null, position: 1 },
      { id: 't2', categoryId: null, position: 2 },
      { id: 'a1', categoryId: 'A', position: 0 },
      { id: 'a3', categoryId: 'A', position: 1 },
      { id: 't3', categoryId: null, position: 4 },
      { id: 'b1', categoryId: 'B', position: 0 },
    ]);
  });

  it('sends null for a channel whose category field is absent', () => {
    const bare = { id: 'x', position: 2 };
    expect(toLayoutRequest({ categories: [], channels: [bare] }).channels).toEqual([
      { id: 'x', categoryId: null, position: 2 },
    ]);
  });
});
