// Emoji keys of reaction-role bindings: `unicode:<emoji>` or `custom:<id>`.

/** The key to send for the typed text; null when nothing was typed. */
export function normalizeEmojiKey(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  if (trimmed.startsWith('unicode:') || trimmed.startsWith('custom:')) return trimmed;
  return `unicode:${trimmed}`;
}

/** What a binding shows for its key: the emoji, a custom marker, or the key itself. */
export function emojiKeyDisplay(key: string): { kind: 'unicode' | 'custom' | 'raw'; text: string } {
  if (key.startsWith('unicode:')) return { kind: 'unicode', text: key.slice('unicode:'.length) };
  if (key.startsWith('custom:')) return { kind: 'custom', text: key };
  return { kind: 'raw', text: key };
}
