import { describe, expect, it } from 'vitest';
import type { PermissionFlag } from '../../core/types/permissions';
import type { Member, Role } from '../../core/types/records';
import type { PermissionServer } from './checks';
import {
  assignableRoles,
  canBanMember,
  canEditMemberRoles,
  canKickMember,
  canManageRole,
  canManageRoles,
  canModerateMember,
  canMoveMember,
  canServerMuteMember,
  canTimeoutMember,
  memberRank,
} from './rank';
import { memberGroupRole, memberNameColor, sortRoles, topRole } from './roleOrder';

function role(id: string, position: number, extra: Partial<Role> = {}): Role {
  return {
    id,
    name: id,
    colorHex: null,
    position,
    permissions: [],
    displaySeparately: false,
    mentionable: false,
    isSystemDefault: false,
    ...extra,
  };
}

const ROLES: Role[] = [
  role('everyone', 0, { isSystemDefault: true }),
  // a default role placed high must still never count for rank
  role('default-high', 50, { isSystemDefault: true }),
  role('admin', 30),
  role('mod', 20),
  role('helper', 10),
];

const member = (userId: string, roleIds: string[]): Pick<Member, 'userId' | 'roleIds'> => ({
  userId,
  roleIds,
});

const OWNER = 'owner';
const serverWith = (perms: PermissionFlag[]): PermissionServer => ({
  ownerId: OWNER,
  currentUserPermissions: perms,
});

describe('memberRank', () => {
  it.each([
    ['no member', null, 0],
    ['only the default roles', ['everyone', 'default-high'], 0],
    ['unknown role ids are ignored', ['ghost', 'helper'], 10],
    ['highest known role', ['helper', 'admin', 'mod'], 30],
    ['no roles', [], 0],
  ] as const)('%s', (_, roleIds, rank) => {
    expect(memberRank(roleIds ? member('m', [...roleIds]) : null, ROLES)).toBe(rank);
  });

  it('is 0 without a role list', () => {
    expect(memberRank(member('m', ['admin']), null)).toBe(0);
  });
});

describe('moderation rank rules', () => {
  const me = member('me', ['mod']);
  const lower = member('low', ['helper']);
  const equal = member('eq', ['mod']);
  const higher = member('high', ['admin']);
  const owner = member(OWNER, []);
  const admin = serverWith(['Administrator']);

  it.each([
    ['owner acts on anyone', serverWith([]), OWNER, member(OWNER, []), higher, true],
    ['owner never on his own membership', serverWith([]), OWNER, member(OWNER, []), owner, false],
    ['admin on a lower member', admin, 'me', me, lower, true],
    ['admin on an equal member', admin, 'me', me, equal, false],
    ['admin on a higher member', admin, 'me', me, higher, false],
    ['admin on the owner', admin, 'me', me, owner, false],
    ['admin on himself', admin, 'me', me, me, false],
    ['admin without own member record', admin, 'me', null, lower, false],
    ['flag missing', serverWith(['BanMembers']), 'me', me, lower, false],
    ['plain flag on a lower member', serverWith(['KickMembers']), 'me', me, lower, true],
    ['missing target', admin, 'me', me, null, false],
  ] as const)('%s', (_, srv, userId, own, target, expected) => {
    expect(canModerateMember(srv, userId, own, target, ROLES, 'KickMembers')).toBe(expected);
    expect(canKickMember(srv, userId, own, target, ROLES)).toBe(expected);
  });

  it('binds each named check to its flag', () => {
    const only = (flag: PermissionFlag) => serverWith([flag]);
    const cases = [
      [canKickMember, 'KickMembers'],
      [canServerMuteMember, 'MuteMembers'],
      [canBanMember, 'BanMembers'],
      [canTimeoutMember, 'TimeoutMembers'],
      [canMoveMember, 'MoveMembers'],
    ] as const;
    for (const [check, flag] of cases) {
      expect(check(only(flag), 'me', me, lower, ROLES)).toBe(true);
      expect(check(only('ManageRoles'), 'me', me, lower, ROLES)).toBe(false);
    }
  });

  it('lets a member move himself with the flag alone, others only when ranked above', () => {
    const mover = serverWith(['MoveMembers']);
    const rankless = member('me', ['everyone']);
    expect(canMoveMember(mover, 'me', rankless, rankless, ROLES)).toBe(true);
    expect(canMoveMember(mover, 'me', null, member('me', []), ROLES)).toBe(true);
    expect(canMoveMember(serverWith([]), 'me', rankless, rankless, ROLES)).toBe(false);
    expect(canMoveMember(mover, 'me', rankless, member('x', []), ROLES)).toBe(false);
    expect(canMoveMember(mover, 'me', me, lower, ROLES)).toBe(true);
  });
});

describe('role rank rules', () => {
  const managing = serverWith(['ManageRoles']);
  const me = member('me', ['mod']);
  const rankless = member('me', ['everyone']);
  const byId = (id: string) => ROLES.find((r) => r.id === id)!;

  it.each([
    ['owner', serverWith([]), OWNER, null, true],
    ['ManageRoles with rank', managing, 'me', me, true],
    ['ManageRoles with rank 0', managing, 'me', rankless, false],
    ['ManageRoles without own member', managing, 'me', null, false],
    ['Administrator with rank', serverWith(['Administrator']), 'me', me, true],
    ['rank without the flag', serverWith([]), 'me', me, false],
  ] as const)('canManageRoles: %s', (_, srv, userId, own, expected) => {
    expect(canManageRoles(srv, userId, own, ROLES)).toBe(expected);
  });

  it.each([
    ['a lower role', managing, me, 'helper', true],
    ['an equal role', managing, me, 'mod', false],
    ['a higher role', managing, me, 'admin', false],
    ['the default role with rank', managing, me, 'everyone', true],
    ['the default role at rank 0', managing, rankless, 'everyone', false],
    ['without the flag', serverWith([]), me, 'helper', false],
  ] as const)('canManageRole: %s', (_, srv, own, roleId, expected) => {
    expect(canManageRole(srv, 'me', own, byId(roleId), ROLES)).toBe(expected);
  });

  it('lets the owner manage any role, even without a member record', () => {
    expect(canManageRole(serverWith([]), OWNER, null, byId('admin'), ROLES)).toBe(true);
  });

  it.each([
    ['oneself', me, member('me', ['mod']), true],
    ['the owner', me, member(OWNER, []), false],
    ['a lower member', me, member('x', ['helper']), true],
    ['an equal member', me, member('x', ['mod']), false],
    ['without own record', null, member('x', []), false],
  ] as const)('canEditMemberRoles: %s', (_, own, target, expected) => {
    expect(canEditMemberRoles(managing, 'me', own, target, ROLES)).toBe(expected);
  });

  it('assigns only lower roles, in role order, never the default role', () => {
    expect(assignableRoles(managing, 'me', me, ROLES, 'en').map((r) => r.id)).toEqual(['helper']);
    expect(assignableRoles(serverWith([]), OWNER, null, ROLES, 'en').map((r) => r.id)).toEqual([
      'admin',
      'mod',
      'helper',
    ]);
    expect(assignableRoles(managing, 'me', rankless, ROLES, 'en')).toEqual([]);
  });
});

describe('role order', () => {
  it('sorts by position descending, then by name with digit runs as numbers', () => {
    const roles = [
      role('r10', 5, { name: 'Role 10' }),
      role('low', 1, { name: 'Alpha' }),
      role('r2', 5, { name: 'Role 2' }),
      role('rb', 5, { name: 'role 3' }),
    ];
    expect(sortRoles(roles, 'en').map((r) => r.id)).toEqual(['r2', 'rb', 'r10', 'low']);
  });

  it('derives the top role, the name colour and the member-list group', () => {
    const roles = [
      role('top', 9, { colorHex: '' }),
      role('mid', 5, { colorHex: '#E67E22', displaySeparately: true }),
      role('low', 1, { colorHex: '#3498DB', displaySeparately: true }),
      role('def', 99, { isSystemDefault: true, colorHex: '#000000', displaySeparately: true }),
    ];
    const m = { roleIds: ['low', 'top', 'mid', 'def'] };
    expect(topRole(m, roles, 'en')?.id).toBe('top');
    expect(memberNameColor(m, roles, 'en')).toBe('#E67E22');
    expect(memberGroupRole(m, roles, 'en')?.id).toBe('mid');
    expect(memberNameColor({ roleIds: ['def'] }, roles, 'en')).toBeNull();
  });
});
