import { describe, expect, it } from 'vitest';
import { inviteLifetime, inviteLink } from './inviteLifetime';
import { emojiKeyDisplay, normalizeEmojiKey } from './reactionRoleKey';
import { lockedRoleCount, reorderRoleIds } from './roleReorder';
import { firstTab, visibleTabs, type SettingsTab } from './tabs';
import { sanitizeVanityInput, vanityCodeToSend } from './vanityCode';
import type { PermissionFlag } from '../../core/types/permissions';

const ALL_TABS: SettingsTab[] = [
  'general',
  'permissions',
  'roles',
  'reactionRoles',
  'emojis',
  'moderation',
  'bans',
  'invites',
];

const NOW = Date.parse('2026-01-01T00:00:00Z');
const at = (ms: number) => new Date(NOW + ms).toISOString();

describe('inviteLifetime', () => {
  it.each([
    ['permanent', null, 'serverSettings.invites.lifetimeUnlimited', undefined],
    ['expired', at(-1), 'serverSettings.invites.lifetimeExpired', undefined],
    ['now', at(0), 'serverSettings.invites.lifetimeExpired', undefined],
    [
      '90 min 20 s',
      at((90 * 60 + 20) * 1000),
      'serverSettings.invites.lifetimeHoursMinutes',
      { hours: 1, minutes: 31 },
    ],
    ['26 h', at(26 * 3_600_000), 'serverSettings.invites.lifetimeDaysHours', { days: 1, hours: 2 }],
    ['1 s', at(1000), 'serverSettings.invites.lifetimeMinutes', { minutes: 1 }],
  ])('%s', (_name, expiresAt, key, params) => {
    expect(inviteLifetime(expiresAt, NOW)).toEqual(params ? { key, params } : { key });
  });

  it('builds the link in the interface language', () => {
    expect(inviteLink('https://murvane.test/', 'tr', 'abc')).toBe(
      'https://murvane.test/tr/invite/abc',
    );
  });
});

describe('vanity code input', () => {
  it.each([
    ['My Server!', 'myserver'],
    ['cool_one-2', 'cool_one-2'],
    ['ÇağrıX', 'arx'],
    ['a'.repeat(40), 'a'.repeat(32)],
  ])('%s → %s', (typed, kept) => {
    expect(sanitizeVanityInput(typed)).toBe(kept);
  });

  it('sends null for an emptied field', () => {
    expect(vanityCodeToSend('  ')).toBeNull();
    expect(vanityCodeToSend('Abc')).toBe('abc');
  });
});

describe('role reorder by drag', () => {
  const five = ['r1', 'r2', 'r3', 'r4', 'r5'];
  it('a moderator at the third role drops the fifth on slot 3: it becomes fourth', () => {
    const locked = lockedRoleCount([false, false, false, true, true]);
    expect(locked).toBe(3);
    expect(reorderRoleIds(five, 4, 3, locked)).toEqual(['r1', 'r2', 'r3', 'r5', 'r4']);
  });

  it.each([
    ['slot above the locked roles is clamped', 4, 0, 3, ['r1', 'r2', 'r3', 'r5', 'r4']],
    ['a locked role does not move', 1, 4, 3, null],
    ['dropping on its own slot changes nothing', 3, 3, 3, null],
    ['dropping just after itself changes nothing', 3, 4, 3, null],
    ['moving down inserts before the slot', 0, 3, 0, ['r2', 'r3', 'r1', 'r4', 'r5']],
    ['slot after the last', 0, 5, 0, ['r2', 'r3', 'r4', 'r5', 'r1']],
  ])('%s', (_name, from, slot, locked, expected) => {
    expect(reorderRoleIds(five, from, slot, locked)).toEqual(expected);
  });
});

describe('reaction role emoji keys', () => {
  it.each([
    ['🎉', 'unicode:🎉'],
    ['  🎉 ', 'unicode:🎉'],
    ['custom:abc', 'custom:abc'],
    ['unicode:👍', 'unicode:👍'],
    ['   ', null],
  ])('%s', (typed, key) => {
    expect(normalizeEmojiKey(typed)).toBe(key);
  });

  it('shows the emoji of a unicode key and marks custom ones', () => {
    expect(emojiKeyDisplay('unicode:🎉')).toEqual({ kind: 'unicode', text: '🎉' });
    expect(emojiKeyDisplay('custom:x').kind).toBe('custom');
    expect(emojiKeyDisplay('odd')).toEqual({ kind: 'raw', text: 'odd' });
  });
});

describe('settings tabs', () => {
  const server = (perms: PermissionFlag[]) => ({ ownerId: 'owner', currentUserPermissions: perms });
  it.each([
    ['owner', 'owner', [], ALL_TABS, 'general'],
    ['invites only', 'u', ['CreateInvites'], ['invites'], 'invites'],
    ['timeout moderator', 'u', ['TimeoutMembers'], ['moderation', 'bans'], 'moderation'],
    [
      'roles manager',
      'u',
      ['ManageRoles'],
      ['roles', 'reactionRoles', 'moderation', 'bans'],
      'roles',
    ],
    [
      'emoji and channels',
      'u',
      ['ManageCustomEmoji', 'EditChannels'],
      ['permissions', 'emojis'],
      'permissions',
    ],
    ['nothing', 'u', [], ['general'], 'general'],
  ] as const)('%s', (_name, userId, perms, tabs, first) => {
    expect(visibleTabs(server([...perms]), userId)).toEqual(tabs);
    expect(firstTab(server([...perms]), userId)).toBe(first);
  });
});
