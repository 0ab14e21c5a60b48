// Points of the page's start-up, marked on the page's performance timeline so
// the desktop program (and its start-up benchmark) can tell where the time
// between process start and the first frame goes.
export type StartupPoint =
  /** The entry module runs: every script of the first screen is parsed and evaluated. */
  | 'entry'
  /** The root view's first render is committed. */
  | 'rendered'
  /** The stored session is back in the stores. */
  | 'restored'
  /** The first frame with the root view is about to be drawn. */
  | 'first-frame';

const PREFIX = 'murvane:';

export function markStartup(point: StartupPoint): void {
  // Each point once: a second root (tests, hot reload) must not move it.
  if (performance.getEntriesByName(PREFIX + point, 'mark').length > 0) return;
  performance.mark(PREFIX + point);
}

/** Marks the first frame drawn after the current render. */
export function markFirstFrame(): void {
  requestAnimationFrame(() => markStartup('first-frame'));
}
