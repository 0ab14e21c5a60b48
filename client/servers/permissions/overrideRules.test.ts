import { describe, expect, it } from 'vitest';
import type { Role } from '../../core/types/records';
import {
  addRuleForTarget,
  changeRuleTargetType,
  channelSurfaceLabel,
  cycleRuleFlag,
  keepSurfaceSelection,
  newRoleRule,
  nonEmptyRules,
  ruleFlagState,
  ruleRoleOptions,
  rulesWithEveryoneFirst,
  sortChannelSurfaces,
  toggleRuleFlag,
  type PermissionOverride,
} from './overrideRules';

const rule = (extra: Partial<PermissionOverride> = {}): PermissionOverride => ({
  targetType: 'Role',
  targetRoleId: 'r1',
  targetUserId: null,
  allowPermissions: [],
  denyPermissions: [],
  ...extra,
});

describe('server settings pills', () => {
  it('goes neutral → allow → deny → allow, never back to neutral', () => {
    const original = rule();
    const once = cycleRuleFlag(original, 'SendMessages');
    expect(ruleFlagState(once, 'SendMessages')).toBe('allow');
    const twice = cycleRuleFlag(once, 'SendMessages');
    expect(ruleFlagState(twice, 'SendMessages')).toBe('deny');
    expect(twice.allowPermissions).toEqual([]);
    const thrice = cycleRuleFlag(twice, 'SendMessages');
    expect(thrice).toMatchObject({ allowPermissions: ['SendMessages'], denyPermissions: [] });
    expect(original.allowPermissions).toEqual([]);
  });
});

describe('sidebar rule rows', () => {
  it('toggles within a row and moves a flag out of the other row', () => {
    const denied = rule({ denyPermissions: ['Connect'] });
    const allowed = toggleRuleFlag(denied, 'Connect', 'allow');
    expect(allowed).toMatchObject({ allowPermissions: ['Connect'], denyPermissions: [] });
    expect(toggleRuleFlag(allowed, 'Connect', 'allow')).toMatchObject({
      allowPermissions: [],
      denyPermissions: [],
    });
    expect(denied.denyPermissions).toEqual(['Connect']);
  });

  it('starts with the Everyone rule, adds each target once and saves only non-empty rules', () => {
    const loaded = [rule(), rule({ targetType: 'Everyone', targetRoleId: null })];
    const rules = rulesWithEveryoneFirst(loaded);
    expect(rules.map((r) => r.targetType)).toEqual(['Everyone', 'Role']);
    expect(rulesWithEveryoneFirst([])[0]!.targetType).toBe('Everyone');

    const same = addRuleForTarget(rules, { type: 'Role', roleId: 'r1' });
    expect(same).toHaveLength(2);
    const added = addRuleForTarget(rules, { type: 'Member', userId: 'u1' });
    expect(added[2]).toMatchObject({ targetType: 'Member', targetUserId: 'u1' });

    expect(nonEmptyRules(added)).toEqual([]);
    const edited = [...added];
    edited[2] = toggleRuleFlag(added[2]!, 'Speak', 'deny');
    expect(nonEmptyRules(edited).map((r) => r.targetUserId)).toEqual(['u1']);
  });
});

describe('rule editor', () => {
  const roles = [
    { id: 'def', name: 'everyone', position: 0, isSystemDefault: true },
    { id: 'b', name: 'B', position: 1, isSystemDefault: false },
    { id: 'a', name: 'A', position: 4, isSystemDefault: false },
  ] as Role[];

  it('creates a role rule for the first role option and retargets on type change', () => {
    const options = ruleRoleOptions(roles, 'en');
    expect(options.map((r) => r.id)).toEqual(['a', 'b']);
    expect(newRoleRule(options)).toMatchObject({ targetType: 'Role', targetRoleId: 'a' });
    expect(newRoleRule([]).targetRoleId).toBeNull();
    const asMember = changeRuleTargetType(rule(), 'Member', options, [{ userId: 'u9' }]);
    expect(asMember).toMatchObject({ targetRoleId: null, targetUserId: 'u9' });
    expect(changeRuleTargetType(asMember, 'Everyone', options, [])).toMatchObject({
      targetRoleId: null,
      targetUserId: null,
    });
  });

  it('orders channel surfaces by category (none first), position, then name', () => {
    const ch = (name: string, categoryId: string | null, position: number) => ({
      name,
      categoryId,
      position,
    });
    const sorted = sortChannelSurfaces(
      [ch('z', 'cat-b', 0), ch('y', 'cat-a', 1), ch('x', null, 5), ch('w', 'cat-a', 1)],
      'en',
    );
    expect(sorted.map((c) => c.name)).toEqual(['x', 'w', 'y', 'z']);
    expect(channelSurfaceLabel({ type: 'voice', name: 'Lounge' })).toBe('🎙 Lounge');
    expect(channelSurfaceLabel({ type: 'text', name: 'general' })).toBe('# general');
  });

  it('keeps the selected surface while it exists', () => {
    expect(keepSurfaceSelection(true, ['a', 'b'], 'b')).toBe('b');
    expect(keepSurfaceSelection(true, ['a', 'b'], 'gone')).toBe('a');
    expect(keepSurfaceSelection(true, [], 'a')).toBeNull();
    expect(keepSurfaceSelection(false, ['a'], 'a')).toBeNull();
  });
});
