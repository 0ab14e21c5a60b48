import { describe, expect, it } from 'vitest';
import { buildChannelTree, sortCategories } from './channelTree';
import {
  acceptDropTarget,
  categoryEndTarget,
  dropSlots,
  rowDropTarget,
  sameDropTarget,
  targetAfterLeave,
} from './dropTargets';

const cat = (id: string, position: number) => ({ id, position });
const chan = (id: string, categoryId: string | null, position: number) => ({
  id,
  categoryId,
  position,
});

describe('channel tree order', () => {
  it('mixes categories and loose channels at the top level, ties by id', () => {
    const tree = buildChannelTree(
      [cat('cat-b', 1), cat('cat-a', 1)],
      [chan('ch-10', null, 1), chan('ch-2', null, 1), chan('ch-0', null, 0)],
      'en',
    );
    const ids = tree.topLevel.map((e) => (e.kind === 'category' ? e.category.id : e.channel.id));
    // equal positions: ids compared with digit runs as numbers
    expect(ids).toEqual(['ch-0', 'cat-a', 'cat-b', 'ch-2', 'ch-10']);
  });

  it('orders each category on its own; positions do not compare across sequences', () => {
    const tree = buildChannelTree(
      [cat('A', 5)],
      [chan('x', 'A', 9), chan('w', 'A', 9), chan('v', 'A', 1), chan('top', null, 6)],
      'en',
    );
    expect(tree.topLevel).toHaveLength(2);
    const first = tree.topLevel[0]!;
    expect(first.kind === 'category' && first.channels.map((c) => c.id)).toEqual(['v', 'w', 'x']);
  });

  it('sorts categories by position, ties by id, without touching the input', () => {
    const input = [cat('b', 2), cat('c', 1), cat('a', 2)];
    expect(sortCategories(input, 'en').map((c) => c.id)).toEqual(['c', 'a', 'b']);
    expect(input.map((c) => c.id)).toEqual(['b', 'c', 'a']);
  });
});

describe('drop slots and targets', () => {
  it('has a slot before the first entry, after each entry and inside every category', () => {
    const tree = buildChannelTree(
      [cat('A', 1), cat('E', 2)],
      [chan('t', null, 0), chan('a1', 'A', 0), chan('a2', 'A', 1)],
      'en',
    );
    expect(dropSlots(tree).map((s) => s.key)).toEqual([
      'top:0',
      'top:1',
      'category:A:0',
      'category:A:1',
      'category:A:2',
      'top:2',
      'category:E:0',
      'top:3',
    ]);
  });

  it('targets the slot before a row and the end of a hovered category', () => {
    expect(rowDropTarget(null, 3)).toEqual({ kind: 'topLevel', index: 3 });
    expect(rowDropTarget('A', 1)).toEqual({ kind: 'category', categoryId: 'A', index: 1 });
    expect(categoryEndTarget('A', 4)).toEqual({ kind: 'category', categoryId: 'A', index: 4 });
  });

  it('ignores category targets while a category is dragged', () => {
    const inside = rowDropTarget('A', 0);
    expect(acceptDropTarget('category', inside)).toBeNull();
    expect(acceptDropTarget('channel', inside)).toBe(inside);
    expect(acceptDropTarget('category', rowDropTarget(null, 2))).toEqual(rowDropTarget(null, 2));
  });

  it('clears the target on leave only while it is still the current one', () => {
    const a = rowDropTarget('A', 0);
    expect(targetAfterLeave(a, rowDropTarget('A', 0))).toBeNull();
    expect(targetAfterLeave(a, rowDropTarget('B', 0))).toBe(a);
    expect(targetAfterLeave(a, rowDropTarget(null, 0))).toBe(a);
    expect(sameDropTarget(null, null)).toBe(true);
  });
});
