import { describe, expect, it } from 'vitest';
import type { PermissionFlag } from '../../core/types/permissions';
import {
  canManageMessagesIn,
  firstServerSettingsTab,
  hasChannelPermission,
  hasServerPermission,
  isForwardTarget,
  isSwitcherChannel,
  sidebarPermissions,
  type PermissionChannel,
  type PermissionServer,
} from './checks';
import { PERMISSION_FLAG_INFO, PERMISSION_FLAGS, PERMISSION_GROUPS } from './flags';

const ME = 'user-me';
const server = (perms: PermissionFlag[], ownerId = 'user-owner'): PermissionServer => ({
  ownerId,
  currentUserPermissions: perms,
});
const channel = (effective: PermissionFlag[], current?: unknown): PermissionChannel => ({
  effectivePermissions: effective,
  currentUserPermissions: current,
});

describe('flag table', () => {
  it('lists every known flag once, in flag order, with its text keys', () => {
    expect(PERMISSION_FLAG_INFO.map((entry) => entry.flag)).toEqual([...PERMISSION_FLAGS]);
    const manage = PERMISSION_FLAG_INFO.find((entry) => entry.flag === 'ManageCustomEmoji')!;
    expect(manage).toMatchObject({
      key: 'manageCustomEmoji',
      group: 'reactions',
      labelKey: 'serverPermissions.manageCustomEmoji.label',
      descriptionKey: 'serverPermissions.manageCustomEmoji.description',
    });
  });

  it('puts each flag in exactly the group its row names', () => {
    expect(PERMISSION_GROUPS.map((g) => g.group)).toEqual([
      'server',
      'invites',
      'moderation',
      'reactions',
      'channel',
    ]);
    const grouped = PERMISSION_GROUPS.flatMap((g) => g.flags.map((flag) => [flag, g.group]));
    expect(grouped).toHaveLength(25);
    for (const [flag, name] of grouped) {
      expect(PERMISSION_FLAG_INFO.find((entry) => entry.flag === flag)?.group).toBe(name);
    }
    expect(PERMISSION_GROUPS[2]!.flags).toEqual([
      'KickMembers',
      'MuteMembers',
      'BanMembers',
      'TimeoutMembers',
      'ManageMessages',
      'MoveMembers',
    ]);
    expect(PERMISSION_GROUPS[0]!.titleKey).toBe('serverSettings.permissions.group.server.title');
  });
});

describe('hasServerPermission', () => {
  it.each([
    ['no server', null, ME, false],
    ['owner with an empty list', server([], ME), ME, true],
    ['Administrator', server(['Administrator']), ME, true],
    ['the flag itself', server(['KickMembers']), ME, true],
    ['another flag only', server(['BanMembers']), ME, false],
    ['no signed-in user is never the owner', server([], ''), '', false],
  ] as const)('%s', (_, srv, userId, expected) => {
    expect(hasServerPermission(srv, 'KickMembers', userId)).toBe(expected);
  });

  it('treats a list that is not a list as empty', () => {
    const broken = { ownerId: 'x', currentUserPermissions: null } as unknown as PermissionServer;
    expect(hasServerPermission(broken, 'KickMembers', ME)).toBe(false);
  });
});

describe('hasChannelPermission', () => {
  it.each([
    ['missing channel', server(['Administrator']), null, false],
    ['missing server', null, channel(['SendMessages']), false],
    ['owner with an empty channel list', server([], ME), channel([]), true],
    ['Administrator in the channel list', server([]), channel(['Administrator']), true],
    ['the flag in the channel list', server([]), channel(['SendMessages']), true],
    // the server-wide list does not speak for a channel
    ['the flag only server-wide', server(['SendMessages', 'Administrator']), channel([]), false],
    [
      'absent channel list',
      server([]),
      { effectivePermissions: undefined } as unknown as PermissionChannel,
      false,
    ],
  ] as const)('%s', (_, srv, ch, expected) => {
    expect(hasChannelPermission(srv, ch, 'SendMessages', ME)).toBe(expected);
  });
});

describe('canManageMessagesIn', () => {
  it.each([
    ['channel ManageMessages', server([]), channel([], ['ManageMessages']), true],
    ['channel Administrator', server([]), channel([], ['Administrator']), true],
    ['server ManageMessages', server(['ManageMessages']), channel([]), true],
    ['owner without flags gets no short-cut', server([], ME), channel([]), false],
    ['effective list is not consulted', server([]), channel(['ManageMessages']), false],
    ['channel list not a list', server([]), channel([], 'ManageMessages'), false],
    ['no server, no channel', null, null, false],
  ] as const)('%s', (_, srv, ch, expected) => {
    expect(canManageMessagesIn(srv, ch)).toBe(expected);
  });
});

describe('gates', () => {
  it.each([
    [['ManageServerSettings', 'EditChannels'], 'general'],
    [['EditChannels', 'ManageRoles'], 'permissions'],
    [['ManageRoles'], 'roles'],
    [['ManageCustomEmoji', 'KickMembers'], 'emojis'],
    [['TimeoutMembers', 'CreateInvites'], 'moderation'],
    [['CreateInvites'], 'invites'],
    [['SendMessages'], 'general'],
  ] as const)('first settings tab for %j is %s', (perms, tab) => {
    expect(firstServerSettingsTab(server([...perms]), ME)).toBe(tab);
  });

  it('gives the owner every sidebar action', () => {
    const gates = sidebarPermissions(server([], ME), ME);
    expect(gates.isOwner).toBe(true);
    expect(gates.ManageChannelOrder && gates.MoveMembers && gates.CreateInvites).toBe(true);
    const plain = sidebarPermissions(server(['CreateChannels']), ME);
    expect(plain).toMatchObject({ isOwner: false, CreateChannels: true, EditChannels: false });
  });

  it('offers forwarding to other readable, writable text channels only', () => {
    const text = (id: string, perms: PermissionFlag[], type = 'text') => ({
      id,
      type,
      effectivePermissions: perms,
    });
    expect(isForwardTarget(text('a', ['ViewChannel', 'SendMessages']), 'src')).toBe(true);
    expect(isForwardTarget(text('a', ['Administrator']), 'src')).toBe(true);
    expect(isForwardTarget(text('src', ['Administrator']), 'src')).toBe(false);
    expect(isForwardTarget(text('a', ['ViewChannel']), 'src')).toBe(false);
    expect(isForwardTarget(text('a', ['Administrator'], 'voice'), 'src')).toBe(false);
    expect(isSwitcherChannel(text('a', ['ViewChannel'], 'voice'))).toBe(true);
    expect(isSwitcherChannel(text('a', ['SendMessages']))).toBe(false);
  });
});
