// Views that the first screen does not draw load on first use, from their own
// files, so the sign-in page and the shell paint without them. Once the page
// is idle they are fetched ahead, so opening one later costs no wait.
import { lazy, Suspense, type ComponentType, type ReactElement } from 'react';

type Loader<P> = () => Promise<ComponentType<P>>;

const idleLoads: (() => Promise<unknown>)[] = [];
let idleScheduled = false;

function whenIdle(run: () => void): void {
  if (typeof window === 'undefined') return;
  if ('requestIdleCallback' in window) window.requestIdleCallback(run, { timeout: 5000 });
  else setTimeout(run, 2000);
}

function runIdleLoads(): void {
  const next = idleLoads.shift();
  if (!next) return;
  // One file at a time, each in its own idle period, so prefetching never
  // competes with what the user is doing.
  next()
    .catch(() => undefined)
    .finally(() => whenIdle(runIdleLoads));
}

/** Fetches `load` once the page is idle (after the first screen is up). */
export function prefetchWhenIdle(load: () => Promise<unknown>): void {
  idleLoads.push(load);
  if (idleScheduled) return;
  idleScheduled = true;
  // The first idle period after the load event: the first screen is drawn.
  const start = () => whenIdle(runIdleLoads);
  if (typeof document === 'undefined' || document.readyState === 'complete') start();
  else window.addEventListener('load', start, { once: true });
}

/** Remembers one load, so first use and prefetch share the same promise. */
export function loadOnce<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    pending ??= load().catch((error: unknown) => {
      // A failed fetch (offline, a new build replaced the files) may succeed later.
      pending = null;
      throw error;
    });
    return pending;
  };
}

/**
 * A component drawn by the one `load` gives, fetched on first render (and
 * ahead when idle). Until it arrives it draws `fallback` (nothing by default).
 */
export function lazyView<P extends object>(
  load: Loader<P>,
  fallback: ReactElement | null = null,
): ComponentType<P> {
  const once = loadOnce(load);
  const Lazy = lazy(async () => ({ default: await once() }));
  prefetchWhenIdle(once);
  function LazyView(props: P) {
    return (
      <Suspense fallback={fallback}>
        <Lazy {...props} />
      </Suspense>
    );
  }
  LazyView.displayName = 'LazyView';
  return LazyView;
}
