import { describe, expect, it } from 'vitest';
import {
  followsNewMessages,
  isAtBottom,
  isUnreadRecent,
  rowFlags,
  showsHeader,
  type RowMessage,
  type UnreadContext,
} from './timelineRules';

const T0 = Date.parse('2024-05-01T10:00:00.000Z');
const at = (ms: number) => new Date(T0 + ms).toISOString();
const msg = (id: string, authorId: string, offsetMs: number): RowMessage => ({
  id,
  authorId,
  createdAt: at(offsetMs),
});

describe('grouping', () => {
  it.each([
    ['same author 300 000 ms apart groups', 'a', 300_000, false],
    ['same author 300 001 ms apart starts a group', 'a', 300_001, true],
    ['another author starts a group', 'b', 1_000, true],
    ['same author at the same instant groups', 'a', 0, false],
  ])('%s', (_name, author, gap, header) => {
    const list = [msg('1', 'a', 0), msg('2', author, gap)];
    expect(showsHeader(list, 0)).toBe(true);
    expect(showsHeader(list, 1)).toBe(header);
  });

  it('a time that does not parse starts a group', () => {
    const list = [msg('1', 'a', 0), { id: '2', authorId: 'a', createdAt: 'soon' }];
    expect(showsHeader(list, 1)).toBe(true);
  });
});

describe('unread marking', () => {
  const base: UnreadContext = {
    currentUserId: 'me',
    joinedAt: at(-60_000),
    firstUnreadMessageId: null,
    firstUnreadAt: at(1_000),
  };
  it.each<[string, RowMessage, Partial<UnreadContext>, boolean]>([
    ['after firstUnreadAt', msg('x', 'bob', 2_000), {}, true],
    ['exactly at firstUnreadAt', msg('x', 'bob', 1_000), {}, false],
    ['before firstUnreadAt', msg('x', 'bob', 500), {}, false],
    ['the first unread id itself', msg('x', 'bob', 500), { firstUnreadMessageId: 'x' }, true],
    ['own message', msg('x', 'me', 2_000), {}, false],
    ['unparsable time', { id: 'x', authorId: 'bob', createdAt: '?' }, {}, false],
    ['at or before joining', msg('x', 'bob', 2_000), { joinedAt: at(2_000) }, false],
    ['no parsable joinedAt', msg('x', 'bob', 2_000), { joinedAt: 'never' }, true],
    ['no markers', msg('x', 'bob', 2_000), { firstUnreadAt: null }, false],
  ])('%s', (_name, message, overrides, expected) => {
    expect(isUnreadRecent(message, { ...base, ...overrides })).toBe(expected);
  });

  it('puts a divider before each run of unread rows, also after an own message', () => {
    const list = [
      msg('old', 'bob', 0),
      msg('u1', 'bob', 2_000),
      msg('u2', 'carol', 3_000),
      msg('mine', 'me', 4_000),
      msg('u3', 'bob', 5_000),
    ];
    const dividers = list.map((_, i) => rowFlags(list, i, base).dividerBefore);
    expect(dividers).toEqual([false, true, false, false, true]);
    const marks = list.map((_, i) => rowFlags(list, i, base).unreadRecent);
    expect(marks).toEqual([false, true, true, false, true]);
  });

  it('puts a divider above an unread first row, never above messages from before joining', () => {
    const list = [msg('early', 'bob', -120_000), msg('u1', 'bob', 2_000)];
    const context = { ...base, firstUnreadAt: at(-200_000) };
    expect(rowFlags(list, 0, context).dividerBefore).toBe(false);
    expect(rowFlags(list, 1, context).dividerBefore).toBe(true);
    expect(rowFlags([msg('u1', 'bob', 2_000)], 0, base).dividerBefore).toBe(true);
  });
});

describe('bottom threshold', () => {
  it.each([
    [0, true],
    [119, true],
    [120, false],
    [500, false],
  ])('distance %i px → at bottom %s', (distance, expected) => {
    expect(isAtBottom({ scrollHeight: 1000, clientHeight: 400, scrollTop: 600 - distance })).toBe(
      expected,
    );
  });

  it('follows new messages only at the bottom and without a highlight', () => {
    expect(followsNewMessages(true, null)).toBe(true);
    expect(followsNewMessages(false, null)).toBe(false);
    expect(followsNewMessages(true, 'm1')).toBe(false);
  });
});
