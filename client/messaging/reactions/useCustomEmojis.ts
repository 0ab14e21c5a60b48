// The picker's custom emoji, loaded the first time it opens and kept while
// the source (the channel's server, or the user's own list) stays the same.
import { useEffect, useRef, useState } from 'react';
import type { CustomEmoji } from '../../core/types';
import type { CustomEmojiSource } from './reactionScope';

/** A custom emoji as offered: external ones name the server they come from. */
export type OfferedEmoji = CustomEmoji & { sourceServerName?: string | null };

export interface CustomEmojiList {
  status: 'idle' | 'loading' | 'ready';
  emojis: OfferedEmoji[];
}

const IDLE: CustomEmojiList = { status: 'idle', emojis: [] };

function validEmojis(list: unknown): OfferedEmoji[] {
  if (!Array.isArray(list)) return [];
  return list.filter(
    (entry: unknown): entry is OfferedEmoji =>
      typeof entry === 'object' &&
      entry !== null &&
      typeof (entry as { id?: unknown }).id === 'string',
  );
}

export function useCustomEmojis(
  source: CustomEmojiSource | null,
  wanted: boolean,
): CustomEmojiList {
  const [held, setHeld] = useState<{ key: string; emojis: OfferedEmoji[] } | null>(null);
  const loadingKey = useRef<string | null>(null);
  // What an earlier source gave is not shown for a changed one.
  const ready = source !== null && held !== null && held.key === source.key;

  useEffect(() => {
    if (!source || !wanted || ready || loadingKey.current === source.key) return;
    const loadKey = source.key;
    loadingKey.current = loadKey;
    // A failed load leaves the list empty until the source changes.
    void source
      .load()
      .then(validEmojis, () => [])
      .then((emojis) => {
        if (loadingKey.current !== loadKey) return;
        loadingKey.current = null;
        setHeld({ key: loadKey, emojis });
      });
  }, [source, wanted, ready]);

  if (!source) return IDLE;
  if (ready) return { status: 'ready', emojis: held.emojis };
  return wanted ? { status: 'loading', emojis: [] } : IDLE;
}
