import { useCallback, useEffect, useRef, useState } from 'react';

/** How long a copy button says "Copied". */
export const COPIED_FLASH_MS = 2000;

/** Which copy button last succeeded; it falls back after 2000 ms. */
export function useCopiedFlag<K extends string>(): [K | null, (key: K) => void] {
  const [copied, setCopied] = useState<K | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const flash = useCallback((key: K) => {
    if (timer.current) clearTimeout(timer.current);
    setCopied(key);
    timer.current = setTimeout(() => {
      timer.current = null;
      setCopied(null);
    }, COPIED_FLASH_MS);
  }, []);

  return [copied, flash];
}
