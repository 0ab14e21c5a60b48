// How the member list groups and orders a server's members: hoisted roles
// first, then everyone else online, then the offline members by seniority.
import { compareText } from '../../core/i18n/format';
import type { Locale } from '../../core/i18n/tables';
import type { Member, Role } from '../../core/types/records';
import { memberGroupRole, memberRank, memberShownName } from '../permissions';

export interface MemberGroup {
  /** `role:<id>`, `online` or `offline`. */
  key: string;
  /** The role name for a role group; null for the online and offline groups. */
  roleName: string | null;
  members: Member[];
}

function isOffline(member: Member): boolean {
  return member.status === 'offline';
}

/** Groups in display order; empty groups are left out. */
export function groupMembers(
  members: readonly Member[],
  roles: readonly Role[],
  locale?: Locale,
): MemberGroup[] {
  const byName = (a: Member, b: Member) =>
    compareText(memberShownName(a), memberShownName(b), locale);
  const roleGroups = new Map<string, { role: Role; members: Member[] }>();
  const online: Member[] = [];
  const offline: Member[] = [];
  for (const member of members) {
    if (isOffline(member)) {
      offline.push(member);
      continue;
    }
    const role = memberGroupRole(member, roles, locale);
    if (!role) {
      online.push(member);
      continue;
    }
    const group = roleGroups.get(role.id);
    if (group) group.members.push(member);
    else roleGroups.set(role.id, { role, members: [member] });
  }

  const ordered = [...roleGroups.values()].sort(
    (a, b) => b.role.position - a.role.position || compareText(a.role.name, b.role.name, locale),
  );
  const groups: MemberGroup[] = ordered.map(({ role, members: held }) => ({
    key: `role:${role.id}`,
    roleName: role.name,
    members: held.sort(byName),
  }));
  if (online.length > 0)
    groups.push({ key: 'online', roleName: null, members: online.sort(byName) });
  if (offline.length > 0) {
    const ranks = new Map(offline.map((member) => [member.userId, memberRank(member, roles)]));
    offline.sort((a, b) => (ranks.get(b.userId) ?? 0) - (ranks.get(a.userId) ?? 0) || byName(a, b));
    groups.push({ key: 'offline', roleName: null, members: offline });
  }
  return groups;
}

/** First batch of rendered members, and how much each growth adds. */
export const FIRST_RENDER_COUNT = 120;
export const RENDER_STEP = 80;

/** The number of members rendered after one growth step, never past the count. */
export function grownRenderCount(current: number, total: number): number {
  return Math.min(total, current + RENDER_STEP);
}

/** Rendered count for a list of `total`: the wanted count clamped to what exists. */
export function clampRenderCount(wanted: number, total: number): number {
  return Math.min(wanted, total);
}

export type MemberListItem =
  | { kind: 'header'; key: string; group: MemberGroup }
  | { kind: 'member'; key: string; member: Member };

/** The flat rows of the list: each group's header followed by its first rendered members. */
export function flattenGroups(
  groups: readonly MemberGroup[],
  renderCount: number,
): MemberListItem[] {
  const items: MemberListItem[] = [];
  let left = renderCount;
  for (const group of groups) {
    if (left <= 0) break;
    items.push({ kind: 'header', key: `h:${group.key}`, group });
    for (const member of group.members.slice(0, left)) {
      items.push({ kind: 'member', key: member.userId, member });
    }
    left -= group.members.length;
  }
  return items;
}
