import { describe, expect, it } from 'vitest';
import { member } from '../../core/stores/testFixtures';
import type { Role } from '../../core/types/records';
import { FIRST_RENDER_COUNT, flattenGroups, grownRenderCount, groupMembers } from './grouping';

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

const ROLES = [
  role('everyone', 0, { isSystemDefault: true, displaySeparately: true }),
  role('Staff', 30, { displaySeparately: true }),
  role('Helpers', 20, { displaySeparately: true }),
  role('Quiet', 25),
  role('Alpha', 20, { displaySeparately: true }),
];

describe('groupMembers', () => {
  it('puts hoisted roles first by position then name, then online, then offline by rank', () => {
    const members = [
      member('zed', { displayName: 'Zed', roleIds: ['Staff'] }),
      member('amy', { displayName: 'amy', roleIds: ['Staff'] }),
      member('hal', { displayName: 'Hal', roleIds: ['Helpers'] }),
      member('al', { displayName: 'Al', roleIds: ['Alpha'] }),
      // a senior role that is not hoisted falls through to the next one
      member('q', { displayName: 'Q', roleIds: ['Quiet', 'Helpers'] }),
      member('plain', { displayName: 'Plain', roleIds: ['everyone'] }),
      member('user 10', { displayName: 'User 10' }),
      member('user 2', { displayName: 'User 2' }),
      member('gone-staff', { displayName: 'Zoe', status: 'offline', roleIds: ['Staff'] }),
      member('gone-b', { displayName: 'Bob', status: 'offline' }),
      member('gone-a', { displayName: 'Ann', status: 'offline' }),
      member('gone-quiet', { displayName: 'Yan', status: 'offline', roleIds: ['Quiet'] }),
    ];
    const groups = groupMembers(members, ROLES, 'en');
    expect(groups.map((group) => [group.key, group.members.map((m) => m.userId)])).toEqual([
      ['role:Staff', ['amy', 'zed']],
      ['role:Alpha', ['al']],
      ['role:Helpers', ['hal', 'q']],
      ['online', ['plain', 'user 2', 'user 10']],
      ['offline', ['gone-staff', 'gone-quiet', 'gone-a', 'gone-b']],
    ]);
  });

  it('moves a hoisted member who goes offline into the offline group', () => {
    const groups = groupMembers([member('s', { roleIds: ['Staff'], status: 'offline' })], ROLES);
    expect(groups.map((group) => group.key)).toEqual(['offline']);
  });
});

describe('progressive rendering', () => {
  it('grows 120, 200, 280, 300 for 300 members', () => {
    const counts = [Math.min(300, FIRST_RENDER_COUNT)];
    while (counts[counts.length - 1] < 300) {
      counts.push(grownRenderCount(counts[counts.length - 1], 300));
    }
    expect(counts).toEqual([120, 200, 280, 300]);
  });

  it('flattens only the rendered members across groups, each group behind its header', () => {
    const groups = groupMembers(
      [
        member('a', { roleIds: ['Staff'] }),
        member('b', { roleIds: ['Staff'] }),
        member('c'),
        member('d', { status: 'offline' }),
      ],
      ROLES,
    );
    expect(flattenGroups(groups, 3).map((item) => item.key)).toEqual([
      'h:role:Staff',
      'a',
      'b',
      'h:online',
      'c',
    ]);
  });
});
