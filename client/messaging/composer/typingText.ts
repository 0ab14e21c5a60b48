// The line under the timeline that names who is typing.
import type { Translate } from '../../core/i18n';
import type { TypingEntry } from '../../core/types';

/** Entries are held latest typer last; null when nobody types. */
export function typingText(entries: readonly TypingEntry[], t: Translate): string | null {
  const names = entries.map((entry) => entry.displayName || entry.username);
  if (names.length === 0) return null;
  if (names.length === 1) return t('typing.one', { name: names[0] });
  if (names.length === 2) return t('typing.two', { first: names[0], second: names[1] });
  return t('typing.many', { count: names.length });
}
