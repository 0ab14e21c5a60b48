// Editing of the override rules of a category or channel. Every function
// returns new values; loaded rules are never changed in place.
import { compareText } from '../../core/i18n/format';
import type { Locale } from '../../core/i18n/tables';
import type { PermissionOverride, PermissionTargetType } from '../../core/api/models';
import type { Category, Channel, Member, Role } from '../../core/types/records';
import type { PermissionFlag } from './flags';
import { sortRoles } from './roleOrder';

export type { PermissionOverride, PermissionTargetType } from '../../core/api/models';

export type SurfaceKind = 'category' | 'channel';

export function copyRule(rule: PermissionOverride): PermissionOverride {
  return {
    ...rule,
    allowPermissions: [...rule.allowPermissions],
    denyPermissions: [...rule.denyPermissions],
  };
}

export function copyRules(rules: readonly PermissionOverride[]): PermissionOverride[] {
  return rules.map(copyRule);
}

/** Categories for the surface picker: by position. */
export function sortCategorySurfaces<T extends Pick<Category, 'position'>>(
  categories: readonly T[],
) {
  return [...categories].sort((a, b) => a.position - b.position);
}

/** Channels for the surface picker: by category id (none first), position, then name. */
export function sortChannelSurfaces<T extends Pick<Channel, 'categoryId' | 'position' | 'name'>>(
  channels: readonly T[],
  locale?: Locale,
): T[] {
  return [...channels].sort((a, b) => {
    const aCategory = a.categoryId ?? null;
    const bCategory = b.categoryId ?? null;
    if (aCategory !== bCategory) {
      if (aCategory === null) return -1;
      if (bCategory === null) return 1;
      const byCategory = compareText(aCategory, bCategory, locale);
      if (byCategory !== 0) return byCategory;
    }
    if (a.position !== b.position) return a.position - b.position;
    return compareText(a.name, b.name, locale);
  });
}

/** "🎙 name" for a voice channel, "# name" otherwise. */
export function channelSurfaceLabel(channel: Pick<Channel, 'type' | 'name'>): string {
  return `${channel.type === 'voice' ? '🎙' : '#'} ${channel.name}`;
}

/** The surface to keep selected: the current one while it exists, else the first. */
export function keepSurfaceSelection(
  allowed: boolean,
  surfaceIds: readonly string[],
  currentId: string | null,
): string | null {
  if (!allowed || surfaceIds.length === 0) return null;
  return currentId !== null && surfaceIds.includes(currentId) ? currentId : surfaceIds[0]!;
}

/** Roles a rule may address: all but the system default role, in role order. */
export function ruleRoleOptions<T extends Role>(roles: readonly T[], locale?: Locale): T[] {
  return sortRoles(
    roles.filter((role) => !role.isSystemDefault),
    locale,
  );
}

/** Members a rule may address, by display name. */
export function ruleMemberOptions<T extends Pick<Member, 'displayName'>>(
  members: readonly T[],
  locale?: Locale,
): T[] {
  return [...members].sort((a, b) => compareText(a.displayName, b.displayName, locale));
}

export function newRoleRule(roleOptions: readonly Pick<Role, 'id'>[]): PermissionOverride {
  return {
    targetType: 'Role',
    targetRoleId: roleOptions[0]?.id ?? null,
    targetUserId: null,
    allowPermissions: [],
    denyPermissions: [],
  };
}

export function emptyEveryoneRule(): PermissionOverride {
  return {
    targetType: 'Everyone',
    targetRoleId: null,
    targetUserId: null,
    allowPermissions: [],
    denyPermissions: [],
  };
}

/** A new target type picks the first role or member option as the target. */
export function changeRuleTargetType(
  rule: PermissionOverride,
  targetType: PermissionTargetType,
  roleOptions: readonly Pick<Role, 'id'>[],
  memberOptions: readonly Pick<Member, 'userId'>[],
): PermissionOverride {
  return {
    ...copyRule(rule),
    targetType,
    targetRoleId: targetType === 'Role' ? (roleOptions[0]?.id ?? null) : null,
    targetUserId: targetType === 'Member' ? (memberOptions[0]?.userId ?? null) : null,
  };
}

export type FlagState = 'allow' | 'deny' | 'neutral';

export function ruleFlagState(rule: PermissionOverride, flag: PermissionFlag): FlagState {
  if (rule.allowPermissions.includes(flag)) return 'allow';
  if (rule.denyPermissions.includes(flag)) return 'deny';
  return 'neutral';
}

/**
 * The server settings pill: a flag that is not allowed becomes allowed, an
 * allowed one becomes denied. Only removing the rule makes it neutral again.
 */
export function cycleRuleFlag(rule: PermissionOverride, flag: PermissionFlag): PermissionOverride {
  const allowed = rule.allowPermissions.includes(flag);
  const allow = rule.allowPermissions.filter((f) => f !== flag);
  const deny = rule.denyPermissions.filter((f) => f !== flag);
  return allowed
    ? { ...rule, allowPermissions: allow, denyPermissions: [...deny, flag] }
    : { ...rule, allowPermissions: [...allow, flag], denyPermissions: deny };
}

/**
 * The sidebar's two-row editor: a flag toggles within its row; switching it on
 * takes it out of the other row, so a flag is never both allowed and denied.
 */
export function toggleRuleFlag(
  rule: PermissionOverride,
  flag: PermissionFlag,
  row: 'allow' | 'deny',
): PermissionOverride {
  const own = row === 'allow' ? rule.allowPermissions : rule.denyPermissions;
  const other = row === 'allow' ? rule.denyPermissions : rule.allowPermissions;
  const nextOwn = own.includes(flag) ? own.filter((f) => f !== flag) : [...own, flag];
  const nextOther = own.includes(flag) ? [...other] : other.filter((f) => f !== flag);
  return row === 'allow'
    ? { ...rule, allowPermissions: nextOwn, denyPermissions: nextOther }
    : { ...rule, allowPermissions: nextOther, denyPermissions: nextOwn };
}

/** The sidebar's rule list: the `Everyone` rule first (empty when none), then the rest. */
export function rulesWithEveryoneFirst(
  loaded: readonly PermissionOverride[],
): PermissionOverride[] {
  const everyone = loaded.find((rule) => rule.targetType === 'Everyone');
  const others = loaded.filter((rule) => rule.targetType !== 'Everyone');
  return copyRules([everyone ?? emptyEveryoneRule(), ...others]);
}

export type RuleTarget = { type: 'Role'; roleId: string } | { type: 'Member'; userId: string };

function addresses(rule: PermissionOverride, target: RuleTarget): boolean {
  return target.type === 'Role'
    ? rule.targetType === 'Role' && rule.targetRoleId === target.roleId
    : rule.targetType === 'Member' && rule.targetUserId === target.userId;
}

/** Appends an empty rule for the target unless it already has one. */
export function addRuleForTarget(
  rules: readonly PermissionOverride[],
  target: RuleTarget,
): PermissionOverride[] {
  if (rules.some((rule) => addresses(rule, target))) return [...rules];
  return [
    ...rules,
    {
      targetType: target.type,
      targetRoleId: target.type === 'Role' ? target.roleId : null,
      targetUserId: target.type === 'Member' ? target.userId : null,
      allowPermissions: [],
      denyPermissions: [],
    },
  ];
}

/** The rules worth sending: those that allow or deny at least one flag. */
export function nonEmptyRules(rules: readonly PermissionOverride[]): PermissionOverride[] {
  return copyRules(
    rules.filter((rule) => rule.allowPermissions.length > 0 || rule.denyPermissions.length > 0),
  );
}
