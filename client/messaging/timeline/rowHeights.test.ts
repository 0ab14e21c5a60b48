import { describe, expect, it } from 'vitest';
import { RowHeights } from './rowHeights';

const keys = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);

describe('RowHeights', () => {
  it('answers offsets and the row at an offset with mixed heights', () => {
    const rows = new RowHeights();
    rows.setKeys(['a', 'b', 'c', 'd'], (i) => [10, 20, 30, 40][i]);
    expect([0, 1, 2, 3, 4].map((i) => rows.offsetOf(i))).toEqual([0, 10, 30, 60, 100]);
    expect(rows.total()).toBe(100);
    expect([-5, 0, 9.9, 10, 29, 30, 99, 100, 500].map((o) => rows.indexAt(o))).toEqual([
      0, 0, 0, 1, 1, 2, 3, 3, 3,
    ]);
  });

  it.each([
    // scrollTop, view, overscan → start, end
    [0, 200, 0, 0, 5],
    [1000, 200, 0, 25, 30],
    [1000, 200, 100, 22, 33],
    [39_950, 200, 100, 996, 1000],
  ])('draws only the rows near the view (top %i)', (top, view, overscan, start, end) => {
    const rows = new RowHeights();
    rows.setKeys(keys('m', 1000), () => 40);
    expect(rows.range(top, view, overscan)).toEqual({ start, end });
  });

  it('keeps a hundred thousand rows cheap to query', () => {
    const rows = new RowHeights();
    rows.setKeys(keys('m', 100_000), (i) => (i % 3 === 0 ? 70 : 30));
    const middle = rows.total() / 2;
    const { start, end } = rows.range(middle, 800, 400);
    expect(end - start).toBeLessThan(60);
    expect(rows.offsetOf(start)).toBeLessThanOrEqual(middle - 400);
  });

  it('a measured height moves every later row and survives new keys', () => {
    const rows = new RowHeights();
    const list = keys('m', 10);
    rows.setKeys(list, () => 50);
    expect(rows.setHeight('m2', 80)).toBe(true);
    expect(rows.setHeight('m2', 80.2)).toBe(false);
    expect(rows.offsetOf(3)).toBe(180);
    rows.setKeys(['new', ...list], () => 50);
    expect(rows.heightOf(rows.indexOf('m2'))).toBe(80);
    expect(rows.total()).toBe(11 * 50 + 30);
  });

  it('anchoring after a prepend keeps the first visible row in place', () => {
    const rows = new RowHeights();
    const held = keys('m', 100);
    rows.setKeys(held, () => 40);
    held.slice(0, 10).forEach((key, i) => rows.setHeight(key, 40 + i));
    const scrollTop = 95; // inside m2
    const anchor = rows.anchorAt(scrollTop)!;
    expect(anchor.key).toBe('m2');
    const topBefore = rows.offsetOf(rows.indexOf('m2')) - scrollTop;

    const older = keys('o', 50);
    rows.setKeys([...older, ...held], (i) => (i % 2 ? 60 : 25));
    const restored = rows.scrollTopFor(anchor)!;
    expect(rows.offsetOf(rows.indexOf('m2')) - restored).toBeCloseTo(topBefore);
    // The same answer as the old scroll height rule: the added height above.
    expect(restored - scrollTop).toBeCloseTo(rows.offsetOf(50));
  });

  it('has no anchor for a row that went away', () => {
    const rows = new RowHeights();
    rows.setKeys(['a', 'b'], () => 40);
    const anchor = rows.anchorAt(50)!;
    rows.setKeys(['a'], () => 40);
    expect(rows.scrollTopFor(anchor)).toBeNull();
  });

  it('centres a row', () => {
    const rows = new RowHeights();
    rows.setKeys(keys('m', 100), () => 40);
    expect(rows.centredScrollTop(50, 400)).toBe(50 * 40 + 20 - 200);
    expect(rows.centredScrollTop(1, 400)).toBe(0);
  });
});
