// Invite codes as people paste them: a bare code, a web link or a link of the
// client's own scheme all come down to the code.
import { webOrigin } from '../../core/config';
import type { Locale } from '../../core/i18n/tables';

const INVITE_PATH = /invite\/([^/?#]*)/i;

/** The code of a typed invite: what follows `invite/` up to `/`, `?` or `#`, else the trimmed text. */
export function inviteCodeFromText(text: string): string {
  const trimmed = text.trim();
  const match = INVITE_PATH.exec(trimmed);
  return match ? match[1]!.trim() : trimmed;
}

/** The shareable web link of an invite in the interface language. */
export function inviteLink(code: string, locale: Locale, origin: string = webOrigin): string {
  return `${origin}/${locale}/invite/${encodeURIComponent(code)}`;
}
