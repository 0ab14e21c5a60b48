// The entries of the author filter: the server's members in name order.
import { getCollator, type Locale } from '../../core/i18n';
import type { Member } from '../../core/types';

export interface AuthorOption {
  userId: string;
  label: string;
}

export function authorOptions(members: readonly Member[], locale: Locale): AuthorOption[] {
  const collator = getCollator(locale);
  return [...members]
    .sort((a, b) => collator.compare(a.displayName, b.displayName))
    .map((member) => ({
      userId: member.userId,
      label: member.nickname?.trim() || member.displayName,
    }));
}
