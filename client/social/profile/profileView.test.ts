import { expect, test } from 'vitest';
import { member } from '../../core/stores/testFixtures';
import type { Role } from '../../core/types';
import { distinctNickname, heroBackground, ownPresence, serverRoles } from './profileView';

const role = (id: string, position: number, extra: Partial<Role> = {}): Role => ({
  id,
  name: id,
  position,
  permissions: [],
  displaySeparately: false,
  mentionable: false,
  isSystemDefault: false,
  ...extra,
});

test('a nickname differing from the display name only in case or accents shows no chip', () => {
  const base = { displayName: 'Zoë Smith' };
  expect(distinctNickname(member('u', { ...base, nickname: 'zoe SMITH' }))).toBeNull();
  expect(distinctNickname(member('u', { ...base, nickname: '  ' }))).toBeNull();
  expect(distinctNickname(member('u', { ...base, nickname: ' Captain ' }))).toBe('Captain');
});

test('server roles leave out the default role, highest first then by name, and colour the hero', () => {
  const roles = [
    role('everyone', 0, { isSystemDefault: true, colorHex: '#000000' }),
    role('beta', 2),
    role('alpha', 2, { colorHex: '#ff0000' }),
    role('top', 5),
    role('unheld', 9),
  ];
  const held = serverRoles(member('u', { roleIds: ['everyone', 'beta', 'alpha', 'top'] }), roles);
  expect(held.map((r) => r.id)).toEqual(['top', 'alpha', 'beta']);
  expect(heroBackground(held)).toBe(
    'linear-gradient(145deg, #ff0000 0%, #1b1d3b 48%, #12141d 100%)',
  );
  expect(heroBackground([])).toContain('#5865f2');
});

test('oneself shows offline while the hub is down', () => {
  expect(ownPresence('disconnected', 'dnd')).toBe('offline');
  expect(ownPresence('error', 'online')).toBe('offline');
  expect(ownPresence('connected', 'dnd')).toBe('dnd');
});
