// Rank rules for acting on other members and on roles. A role's `position`
// is its seniority; the system default role never counts.
import type { Locale } from '../../core/i18n/tables';
import type { Member, Role } from '../../core/types/records';
import { hasServerPermission, isServerOwner, type PermissionServer } from './checks';
import type { PermissionFlag } from './flags';
import { sortRoles } from './roleOrder';

type Maybe<T> = T | null | undefined;
type RankMember = Pick<Member, 'userId' | 'roleIds'>;
type RankRole = Pick<Role, 'id' | 'position' | 'isSystemDefault'>;

/** The highest position among the member's known non-default roles; 0 without one. */
export function memberRank(
  member: Maybe<Pick<Member, 'roleIds'>>,
  roles: Maybe<readonly RankRole[]>,
) {
  if (!member || !roles || !Array.isArray(member.roleIds)) return 0;
  const held = new Set(member.roleIds);
  let rank: number | null = null;
  for (const role of roles) {
    if (!held.has(role.id) || role.isSystemDefault) continue;
    if (rank === null || role.position > rank) rank = role.position;
  }
  return rank ?? 0;
}

export function canManageRoles(
  server: Maybe<PermissionServer>,
  userId: Maybe<string>,
  ownMember: Maybe<RankMember>,
  roles: Maybe<readonly RankRole[]>,
): boolean {
  if (isServerOwner(server, userId)) return true;
  return (
    hasServerPermission(server, 'ManageRoles', userId) &&
    !!ownMember &&
    memberRank(ownMember, roles) > 0
  );
}

export function canManageRole(
  server: Maybe<PermissionServer>,
  userId: Maybe<string>,
  ownMember: Maybe<RankMember>,
  role: Maybe<RankRole>,
  roles: Maybe<readonly RankRole[]>,
): boolean {
  if (isServerOwner(server, userId)) return true;
  if (!role || !ownMember || !hasServerPermission(server, 'ManageRoles', userId)) return false;
  const ownRank = memberRank(ownMember, roles);
  return role.isSystemDefault ? ownRank > 0 : role.position < ownRank;
}

export function canEditMemberRoles(
  server: Maybe<PermissionServer>,
  userId: Maybe<string>,
  ownMember: Maybe<RankMember>,
  target: Maybe<RankMember>,
  roles: Maybe<readonly RankRole[]>,
): boolean {
  if (isServerOwner(server, userId)) return true;
  if (!target || !ownMember || !hasServerPermission(server, 'ManageRoles', userId)) return false;
  if (target.userId === userId) return true;
  if (isServerOwner(server, target.userId)) return false;
  return memberRank(target, roles) < memberRank(ownMember, roles);
}

export function canModerateMember(
  server: Maybe<PermissionServer>,
  userId: Maybe<string>,
  ownMember: Maybe<RankMember>,
  target: Maybe<RankMember>,
  roles: Maybe<readonly RankRole[]>,
  flag: PermissionFlag,
): boolean {
  if (!target) return false;
  if (isServerOwner(server, userId)) return target.userId !== userId;
  if (!ownMember || target.userId === userId) return false;
  if (!hasServerPermission(server, flag, userId)) return false;
  if (isServerOwner(server, target.userId)) return false;
  return memberRank(target, roles) < memberRank(ownMember, roles);
}

type ModerationCheck = (
  server: Maybe<PermissionServer>,
  userId: Maybe<string>,
  ownMember: Maybe<RankMember>,
  target: Maybe<RankMember>,
  roles: Maybe<readonly RankRole[]>,
) => boolean;

function moderationCheck(flag: PermissionFlag): ModerationCheck {
  return (server, userId, ownMember, target, roles) =>
    canModerateMember(server, userId, ownMember, target, roles, flag);
}

export const canKickMember = moderationCheck('KickMembers');
export const canServerMuteMember = moderationCheck('MuteMembers');
export const canBanMember = moderationCheck('BanMembers');
export const canTimeoutMember = moderationCheck('TimeoutMembers');

/** Moving oneself between voice channels needs only the flag; others also need rank. */
export const canMoveMember: ModerationCheck = (server, userId, ownMember, target, roles) => {
  if (target && userId && target.userId === userId) {
    return hasServerPermission(server, 'MoveMembers', userId);
  }
  return canModerateMember(server, userId, ownMember, target, roles, 'MoveMembers');
};

/** Roles the user may give or take, in role order, without the system default role. */
export function assignableRoles<T extends Role>(
  server: Maybe<PermissionServer>,
  userId: Maybe<string>,
  ownMember: Maybe<RankMember>,
  roles: Maybe<readonly T[]>,
  locale?: Locale,
): T[] {
  if (!roles) return [];
  return sortRoles(roles, locale).filter(
    (role) => !role.isSystemDefault && canManageRole(server, userId, ownMember, role, roles),
  );
}
