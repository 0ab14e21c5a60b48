import { describe, expect, it } from 'vitest';
import { conversationMessage } from '../../core/stores/testFixtures';
import type { ConversationMember, ConversationSummary } from '../../core/types';
import {
  conversationTitle,
  filterConversations,
  previewOf,
  serverInitials,
  shortenPreview,
  withHeldLastMessage,
} from './conversationView';
import { inviteCodeOf } from './inviteToken';

const ME = 'me';

function person(userId: string, displayName: string): ConversationMember {
  return { userId, username: userId, displayName, status: 'online', isOwner: false };
}

function summary(extra: Partial<ConversationSummary>): ConversationSummary {
  return {
    id: 'c1',
    type: 'direct',
    name: null,
    members: [],
    lastMessage: null,
    lastMessageAt: null,
    updatedAt: '2024-05-01T10:00:00Z',
    ...extra,
  };
}

describe('conversation titles', () => {
  const cases: [string, Partial<ConversationSummary>, string | null][] = [
    ['a name wins, trimmed', { name: '  Crew  ', members: [person('a', 'Ann')] }, 'Crew'],
    [
      'a blank name does not count',
      { name: '   ', members: [person(ME, 'Me'), person('b', 'Bob')] },
      'Bob',
    ],
    ['direct: the other member', { members: [person(ME, 'Me'), person('b', 'Bob')] }, 'Bob'],
    ['direct with nobody else: the first member', { members: [person(ME, 'Me')] }, 'Me'],
    ['direct without members: none', { members: [] }, null],
    [
      'group: the first three members in list order',
      {
        type: 'group',
        members: [person('a', 'Ann'), person('b', 'Bob'), person('c', 'Cem'), person('d', 'Dan')],
      },
      'Ann, Bob, Cem',
    ],
    ['group without members: none', { type: 'group', members: [] }, null],
  ];
  it.each(cases)('%s', (_name, extra, expected) => {
    expect(conversationTitle(summary(extra), ME)).toBe(expected);
  });
});

describe('previews', () => {
  it('keeps 56 characters and shortens 60 to 55 without trailing spaces plus an ellipsis', () => {
    expect(shortenPreview('x'.repeat(56))).toBe('x'.repeat(56));
    const sixty = `${'a'.repeat(54)}  ${'b'.repeat(4)}`;
    expect(shortenPreview(sixty)).toBe(`${'a'.repeat(54)}…`);
    expect(shortenPreview('  many\n\n  spaces\there ')).toBe('many spaces here');
  });

  it('reads an invite message as a server invite', () => {
    const last = { authorId: 'a', authorDisplayName: 'Ann', content: ' murvane-invite:abc ' };
    expect(previewOf(last)).toBe('Ann: Sunucu daveti');
  });

  it.each([
    ['murvane-invite:abc123', 'abc123'],
    ['  murvane-invite:  abc123  ', 'abc123'],
    ['murvane-invite:', null],
    ['murvane-invite:   ', null],
    ['see murvane-invite:abc', null],
    ['hello', null],
  ])('invite code of %j', (content, code) => {
    expect(inviteCodeOf(content)).toBe(code);
  });
});

describe('the inbox list', () => {
  it('takes a newer held message as the last message, and ignores older ones', () => {
    const base = summary({
      lastMessage: { authorId: 'a', authorDisplayName: 'Ann', content: 'old' },
      lastMessageAt: '2024-05-01T10:00:00Z',
    });
    const newer = conversationMessage('m2', 'c1', {
      content: 'fresh',
      authorDisplayName: 'Bob',
      createdAt: '2024-05-01T11:00:00Z',
    });
    const older = conversationMessage('m0', 'c1', { createdAt: '2024-05-01T09:00:00Z' });
    const updated = withHeldLastMessage(base, [older, newer]);
    expect(updated.lastMessage?.content).toBe('fresh');
    expect(updated.lastMessageAt).toBe('2024-05-01T11:00:00Z');
    expect(withHeldLastMessage(base, [older])).toBe(base);
    expect(withHeldLastMessage(base, undefined)).toBe(base);
  });

  it('filters by type and by a query over the title and the last message', () => {
    const direct = summary({
      id: 'd',
      members: [person(ME, 'Me'), person('b', 'Bob')],
      lastMessage: { authorId: 'b', authorDisplayName: 'Bob', content: 'Lunch tomorrow?' },
    });
    const group = summary({ id: 'g', type: 'group', name: 'Hikers' });
    const list = [direct, group];
    const titleOf = (s: ConversationSummary) => conversationTitle(s, ME) ?? '';
    const ids = (filter: 'all' | 'direct' | 'group', query: string) =>
      filterConversations(list, filter, query, titleOf).map((s) => s.id);
    expect(ids('all', '')).toEqual(['d', 'g']);
    expect(ids('group', '')).toEqual(['g']);
    expect(ids('direct', '')).toEqual(['d']);
    expect(ids('all', '  LUNCH ')).toEqual(['d']);
    expect(ids('all', 'hik')).toEqual(['g']);
    expect(ids('group', 'bob')).toEqual([]);
  });

  it('makes server initials from the first two words', () => {
    expect(serverInitials('conv guild of friends')).toBe('CG');
    expect(serverInitials('  solo ')).toBe('S');
  });
});
