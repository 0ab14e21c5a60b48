import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';

export interface BoundStoreHook<S> {
  (): S;
  <T>(selector: (state: S) => T): T;
}

/** A React hook that reads a vanilla store and re-renders on the selected slice. */
export function bindHook<S>(store: StoreApi<S>): BoundStoreHook<S> {
  const identity = (state: S): S => state;
  function useBoundStore<T>(selector?: (state: S) => T): T | S {
    return useStore<StoreApi<S>, T | S>(store, selector ?? identity);
  }
  return useBoundStore as BoundStoreHook<S>;
}
