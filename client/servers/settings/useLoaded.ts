// Loads a list for a tab: null while loading, an empty list after a failure
// (reported with the fallback text), and a reload for after changes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getApiErrorText } from '../../core/api/errorText';
import { toast } from '../../core/stores';

export interface Loaded<T> {
  items: T[] | null;
  error: string | null;
  reload: () => Promise<void>;
  setItems: (update: (items: T[]) => T[]) => void;
}

interface Outcome<T> {
  items: T[];
  error: string | null;
}

async function settle<T>(
  load: () => Promise<T[]>,
  failureKey: string,
  toastOnFailure: boolean,
): Promise<Outcome<T>> {
  try {
    const answer = await load();
    return { items: Array.isArray(answer) ? answer : [], error: null };
  } catch (failure) {
    const text = getApiErrorText(failure, failureKey);
    if (toastOnFailure) toast.error(text);
    return { items: [], error: text };
  }
}

export function useLoaded<T>(
  load: () => Promise<T[]>,
  failureKey: string,
  options: { enabled?: boolean; toastOnFailure?: boolean } = {},
): Loaded<T> {
  const enabled = options.enabled ?? true;
  const toastOnFailure = options.toastOnFailure ?? true;
  const [items, setItemsState] = useState<T[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const loadRef = useRef(load);
  useEffect(() => {
    loadRef.current = load;
  });

  const run = useCallback(
    () =>
      enabled
        ? settle(() => loadRef.current(), failureKey, toastOnFailure)
        : Promise.resolve<Outcome<T>>({ items: [], error: null }),
    [enabled, failureKey, toastOnFailure],
  );

  useEffect(() => {
    let live = true;
    void run().then((outcome) => {
      if (!live) return;
      setItemsState(outcome.items);
      setError(outcome.error);
    });
    return () => {
      live = false;
    };
  }, [run]);

  const reload = useCallback(async () => {
    const outcome = await run();
    setItemsState(outcome.items);
    setError(outcome.error);
  }, [run]);
  const setItems = useCallback(
    (update: (held: T[]) => T[]) => setItemsState((held) => update(held ?? [])),
    [],
  );
  return { items, error, reload, setItems };
}
