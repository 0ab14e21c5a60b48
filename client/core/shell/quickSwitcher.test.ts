import { describe, expect, test } from 'vitest';
import { translate, type Translate } from '../i18n';
import type { Channel } from '../types';
import {
  buildQuickSwitcherEntries,
  searchQuickSwitcher,
  scoreName,
  type QuickSwitcherEntry,
} from './quickSwitcher';
import { server, summary, textChannel, voiceChannel } from './testKit';

const t: Translate = (key, params) => translate('en', key, params);

function named(id: string, name: string): QuickSwitcherEntry {
  return { kind: 'server', id, name, iconUrl: null };
}

describe('scoring', () => {
  test.each([
    ['gen', 'gen', 1000],
    ['GEN', 'gen', 1000],
    ['general', 'gen', 500],
    ['off-gen', 'gen', 196],
    ['x', 'gen', null],
    ['Design Notes', 'notes', 193],
  ])('%s against %s scores %s', (name, query, score) => {
    expect(scoreName(name, query)).toBe(score);
  });

  test('gen ranks gen above general above off-gen; non-matches are dropped', () => {
    const entries = [
      named('1', 'off-gen'),
      named('2', 'general'),
      named('3', 'random'),
      named('4', 'gen'),
    ];
    expect(searchQuickSwitcher(entries, '  Gen ').map((entry) => entry.name)).toEqual([
      'gen',
      'general',
      'off-gen',
    ]);
  });

  test('equal scores keep the built order', () => {
    const entries = [named('1', 'general-b'), named('2', 'general-a'), named('3', 'generic')];
    expect(searchQuickSwitcher(entries, 'gen').map((entry) => entry.id)).toEqual(['1', '2', '3']);
  });

  test('at most 30 rows, with and without a query', () => {
    const entries = Array.from({ length: 45 }, (_, i) => named(String(i), `room ${i}`));
    expect(searchQuickSwitcher(entries, '')).toHaveLength(30);
    expect(searchQuickSwitcher(entries, '')[29].id).toBe('29');
    expect(searchQuickSwitcher(entries, 'room')).toHaveLength(30);
  });
});

describe('entries', () => {
  const hidden: Channel = {
    ...textChannel('hidden', 's1'),
    effectivePermissions: ['SendMessages'],
  };
  const adminOnly: Channel = {
    ...textChannel('admin', 's1'),
    effectivePermissions: ['Administrator'],
  };
  const other: Channel = { ...textChannel('odd', 's1'), type: 'stage' };

  test('servers each followed by their visible channels, then conversations', () => {
    const entries = buildQuickSwitcherEntries(
      {
        servers: [
          server('s1', { name: 'One', iconUrl: 'icon.png' }),
          server('s2', { name: 'Two' }),
        ],
        channels: {
          s1: [
            textChannel('general', 's1'),
            hidden,
            voiceChannel('lounge', 's1'),
            adminOnly,
            other,
          ],
          s2: [textChannel('main', 's2')],
        },
        summaries: {
          dm: summary('dm', {
            members: [
              { userId: 'me', username: 'me', displayName: 'Me', status: 'online', isOwner: false },
              { userId: 'u2', username: 'ann', displayName: '', status: 'online', isOwner: false },
            ],
          }),
          group: summary('group', {
            type: 'group',
            name: 'Crew',
            lastMessageAt: '2024-05-01T00:00:00Z',
            members: [
              { userId: 'me', username: 'me', displayName: 'Me', status: 'online', isOwner: true },
              {
                userId: 'u2',
                username: 'ann',
                displayName: 'Ann',
                status: 'online',
                isOwner: false,
              },
              { userId: 'u3', username: 'bo', displayName: 'Bo', status: 'online', isOwner: false },
            ],
          }),
          empty: summary('empty', { members: [] }),
        },
        currentUserId: 'me',
      },
      t,
    );
    expect(entries.map((entry) => `${entry.kind}:${entry.name}`)).toEqual([
      'server:One',
      'channel:general',
      'channel:lounge',
      'channel:admin',
      'server:Two',
      'channel:main',
      'conversation:Crew',
      'conversation:ann',
      'conversation:Untitled conversation',
    ]);
    expect(entries[0]).toMatchObject({ iconUrl: 'icon.png' });
    expect(entries[2]).toMatchObject({ channelType: 'voice', serverName: 'One' });
    expect(entries[6]).toMatchObject({ detail: 'Group with 3 members' });
    expect(entries[7]).toMatchObject({ detail: 'Direct message' });
  });
});
