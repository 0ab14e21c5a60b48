// What the profile modal derives from the summary, the member record and the
// server's roles.
import { compareText, type Locale } from '../../core/i18n';
import type { Member, RealtimeStatus, Role } from '../../core/types';
import type { Presence } from '../../core/types/presence';

const HERO_FALLBACK = '#5865f2';

/** The member's roles other than the default one, highest first, then by name. */
export function serverRoles(
  member: Member | null,
  roles: readonly Role[],
  locale?: Locale,
): Role[] {
  if (!member) return [];
  const held = new Set(member.roleIds);
  return roles
    .filter((role) => held.has(role.id) && !role.isSystemDefault)
    .sort((a, b) => b.position - a.position || compareText(a.name, b.name, locale));
}

/** The hero band, in the colour of the first role that has one. */
export function heroBackground(roles: readonly Role[]): string {
  const colour = roles.find((role) => role.colorHex)?.colorHex ?? HERO_FALLBACK;
  return `linear-gradient(145deg, ${colour} 0%, #1b1d3b 48%, #12141d 100%)`;
}

/** Text folded for comparison: no letter case and no accents. */
function folded(text: string): string {
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLocaleLowerCase();
}

/** The nickname worth a chip: set, and not just the display name written otherwise. */
export function distinctNickname(member: Member | null): string | null {
  const nickname = member?.nickname?.trim();
  if (!member || !nickname) return null;
  return folded(nickname) === folded(member.displayName) ? null : nickname;
}

/** Oneself is offline while the hub connection is down, else as chosen. */
export function ownPresence(status: RealtimeStatus, preference: Presence): Presence {
  return status === 'disconnected' || status === 'error' ? 'offline' : preference;
}

export function firstLetter(text: string): string {
  return Array.from(text.trim())[0]?.toUpperCase() ?? '?';
}
