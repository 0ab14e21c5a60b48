// The one role order of the client: seniority first, then name.
import { compareText } from '../../core/i18n/format';
import type { Locale } from '../../core/i18n/tables';
import type { Member, Role } from '../../core/types/records';

type Maybe<T> = T | null | undefined;

export type OrderedRole = Pick<Role, 'id' | 'name' | 'position'>;

/** `position` descending; equal positions by name (case, accents ignored; digit runs by value). */
export function compareRoles(a: OrderedRole, b: OrderedRole, locale?: Locale): number {
  if (a.position !== b.position) return b.position - a.position;
  return compareText(a.name, b.name, locale);
}

/** A sorted copy of the roles. */
export function sortRoles<T extends OrderedRole>(roles: readonly T[], locale?: Locale): T[] {
  return [...roles].sort((a, b) => compareRoles(a, b, locale));
}

/** The member's known roles other than the system default role, in role order. */
export function memberRoles<T extends Role>(
  member: Maybe<Pick<Member, 'roleIds'>>,
  roles: Maybe<readonly T[]>,
  locale?: Locale,
): T[] {
  if (!member || !roles || !Array.isArray(member.roleIds)) return [];
  const held = new Set(member.roleIds);
  return sortRoles(
    roles.filter((role) => held.has(role.id) && !role.isSystemDefault),
    locale,
  );
}

export function topRole<T extends Role>(
  member: Maybe<Pick<Member, 'roleIds'>>,
  roles: Maybe<readonly T[]>,
  locale?: Locale,
): T | null {
  return memberRoles(member, roles, locale)[0] ?? null;
}

/** The colour of the member's name: that of its top role with a colour, else null. */
export function memberNameColor(
  member: Maybe<Pick<Member, 'roleIds'>>,
  roles: Maybe<readonly Role[]>,
  locale?: Locale,
): string | null {
  const coloured = memberRoles(member, roles, locale).find((role) => !!role.colorHex?.trim());
  return coloured?.colorHex ?? null;
}

/** The top role shown separately, which names the member's group in the member list. */
export function memberGroupRole<T extends Role>(
  member: Maybe<Pick<Member, 'roleIds'>>,
  roles: Maybe<readonly T[]>,
  locale?: Locale,
): T | null {
  return memberRoles(member, roles, locale).find((role) => role.displaySeparately) ?? null;
}

/** The name shown for a member: the nickname, else the display name. */
export function memberShownName(member: Pick<Member, 'nickname' | 'displayName'>): string {
  return member.nickname || member.displayName;
}
