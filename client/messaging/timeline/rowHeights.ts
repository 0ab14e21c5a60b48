// Row geometry of a windowed list. Heights are kept by row key, so a row
// measured once keeps its height when rows are added before or after it;
// rows not yet drawn count with an estimate. Offsets come from a Fenwick tree,
// which keeps both a height change and an offset query logarithmic on lists
// of a hundred thousand rows.

export interface RowRange {
  /** First row to draw. */
  start: number;
  /** One past the last row to draw. */
  end: number;
}

/** Which row sits at the top of the view, and how far the view is into it. */
export interface ScrollAnchor {
  key: string;
  delta: number;
}

export type HeightEstimate = (index: number) => number;

export class RowHeights {
  private keys: readonly string[] = [];
  private positions = new Map<string, number>();
  private heights = new Float64Array(0);
  private tree = new Float64Array(1);
  private readonly measured = new Map<string, number>();

  get count(): number {
    return this.keys.length;
  }

  keyAt(index: number): string | undefined {
    return this.keys[index];
  }

  indexOf(key: string): number {
    return this.positions.get(key) ?? -1;
  }

  /**
   * Takes the list's current rows. Measured heights are kept by key; the
   * others take `estimate`. A call with the same array does nothing.
   */
  setKeys(keys: readonly string[], estimate: HeightEstimate): void {
    if (keys === this.keys) return;
    const n = keys.length;
    this.keys = keys;
    this.positions = new Map();
    this.heights = new Float64Array(n);
    this.tree = new Float64Array(n + 1);
    for (let i = 0; i < n; i += 1) {
      const key = keys[i];
      this.positions.set(key, i);
      const height = this.measured.get(key) ?? estimate(i);
      this.heights[i] = height;
      this.tree[i + 1] += height;
      const parent = i + 1 + ((i + 1) & -(i + 1));
      if (parent <= n) this.tree[parent] += this.tree[i + 1];
    }
  }

  /** Records a drawn row's height; returns whether the geometry changed. */
  setHeight(key: string, height: number): boolean {
    if (!(height > 0)) return false;
    const index = this.positions.get(key);
    if (index === undefined) {
      this.measured.set(key, height);
      return false;
    }
    const change = height - this.heights[index];
    // Sub-pixel jitter is not worth a new layout.
    if (Math.abs(change) < 0.5) {
      this.measured.set(key, this.heights[index]);
      return false;
    }
    this.measured.set(key, height);
    this.heights[index] = height;
    for (let i = index + 1; i < this.tree.length; i += i & -i) this.tree[i] += change;
    return true;
  }

  heightOf(index: number): number {
    return this.heights[index] ?? 0;
  }

  /** Distance from the top of the list to the top of row `index`. */
  offsetOf(index: number): number {
    let sum = 0;
    for (let i = Math.min(index, this.keys.length); i > 0; i -= i & -i) sum += this.tree[i];
    return sum;
  }

  total(): number {
    return this.offsetOf(this.keys.length);
  }

  /** The row that covers `offset` (the first row for offsets above it, the last below it). */
  indexAt(offset: number): number {
    const n = this.keys.length;
    if (n === 0) return -1;
    if (offset <= 0) return 0;
    let position = 0;
    let rest = offset;
    let step = 1;
    while (step * 2 <= n) step *= 2;
    for (; step > 0; step >>= 1) {
      const next = position + step;
      if (next <= n && this.tree[next] <= rest) {
        position = next;
        rest -= this.tree[next];
      }
    }
    return Math.min(position, n - 1);
  }

  /** The rows that meet the view, widened by `overscan` pixels on each side. */
  range(scrollTop: number, viewportHeight: number, overscan: number): RowRange {
    const n = this.keys.length;
    if (n === 0) return { start: 0, end: 0 };
    const top = scrollTop - overscan;
    // The bottom edge is exclusive: a row that starts exactly there is not in view.
    const bottom = scrollTop + Math.max(viewportHeight, 0) + overscan;
    const start = this.indexAt(top);
    const last = this.indexAt(Math.max(top, bottom - 1e-6));
    return { start, end: Math.min(n, last + 1) };
  }

  anchorAt(scrollTop: number): ScrollAnchor | null {
    const index = this.indexAt(scrollTop);
    if (index < 0) return null;
    return { key: this.keys[index], delta: scrollTop - this.offsetOf(index) };
  }

  /** The scroll offset that puts the anchor's row where it was; null when the row is gone. */
  scrollTopFor(anchor: ScrollAnchor): number | null {
    const index = this.positions.get(anchor.key);
    return index === undefined ? null : this.offsetOf(index) + anchor.delta;
  }

  /** The scroll offset that centres row `index` in a view of `viewportHeight`. */
  centredScrollTop(index: number, viewportHeight: number): number {
    return Math.max(0, this.offsetOf(index) + this.heightOf(index) / 2 - viewportHeight / 2);
  }
}
