import { describe, expect, it } from 'vitest';
import { t } from '../../core/i18n';
import { encodeMentions } from '../content/messageText';
import { ADMINS, ALICE, BOB, MEMBERS, ME, MODS, ROLES, role } from '../content/testFixtures';
import { applySuggestionTo, changeText, editorStateFromContent, encodedValue } from './editorState';
import { findMentionQuery } from './query';
import { reconcileSpans, type MentionSpan } from './spans';
import { buildMentionSuggestions } from './suggestions';

// "hi @Ally and @Mods!" with two spans.
const TEXT = 'hi @Ally and @Mods!';
const ALLY: MentionSpan = { id: ALICE, type: 'user', label: 'Ally', start: 3, end: 8 };
const MODS_SPAN: MentionSpan = { id: MODS, type: 'role', label: 'Mods', start: 13, end: 18 };
const SPANS = [ALLY, MODS_SPAN];
const shifted = (span: MentionSpan, by: number) => ({
  ...span,
  start: span.start + by,
  end: span.end + by,
});

describe('spans follow edits', () => {
  it.each<[string, string, MentionSpan[]]>([
    [
      'typing before both shifts them',
      'oh hi @Ally and @Mods!',
      [shifted(ALLY, 3), shifted(MODS_SPAN, 3)],
    ],
    [
      'typing between them shifts only the later',
      'hi @Ally, and @Mods!',
      [ALLY, shifted(MODS_SPAN, 1)],
    ],
    ['typing right after a pill keeps it', 'hi @Allyx and @Mods!', [ALLY, shifted(MODS_SPAN, 1)]],
    [
      'typing right before a pill keeps it',
      'hi x@Ally and @Mods!',
      [shifted(ALLY, 1), shifted(MODS_SPAN, 1)],
    ],
    ['typing inside a pill drops it', 'hi @Alxly and @Mods!', [shifted(MODS_SPAN, 1)]],
    ['deleting the last letter of a pill drops it', 'hi @All and @Mods!', [shifted(MODS_SPAN, -1)]],
    ['deleting across a pill drops it', 'hi nd @Mods!', [shifted(MODS_SPAN, -7)]],
    ['deleting across both drops both', 'hi !', []],
    ['replacing a selection over the second pill', 'hi @Ally and you', [ALLY]],
    ['replacing everything', 'fresh', []],
    ['appending at the end keeps both', 'hi @Ally and @Mods! ok', SPANS],
    ['no change keeps all', TEXT, SPANS],
  ])('%s', (_name, after, expected) => {
    expect(reconcileSpans(TEXT, after, SPANS)).toEqual(expected);
  });

  it('typing inside a pill turns it into plain text in the encoded content', () => {
    const decoded = editorStateFromContent(`hi <@${ALICE}> and <@&${MODS}>!`, (type) =>
      type === 'user' ? 'Ally' : 'Mods',
    );
    expect(decoded.value).toBe(TEXT);
    const edited = changeText(decoded, 'hi @Alxly and @Mods!', 6);
    expect(encodedValue(edited)).toBe(`hi @Alxly and <@&${MODS}>!`);
  });

  it('applying a suggestion replaces the query, shifts later spans and puts the caret after the space', () => {
    const state = {
      value: 'x @Mo y @Ally',
      spans: [{ ...ALLY, start: 8, end: 13 }],
      caret: 5,
      activeIndex: 3,
      dismissed: false,
    };
    const next = applySuggestionTo(state, { id: MODS, type: 'role', label: 'Mods' });
    expect(next.value).toBe('x @Mods  y @Ally');
    expect(next.caret).toBe(8);
    expect(next.activeIndex).toBe(0);
    expect(next.spans).toEqual([
      { id: MODS, type: 'role', label: 'Mods', start: 2, end: 7 },
      { ...ALLY, start: 11, end: 16 },
    ]);
    expect(encodeMentions(next.value, next.spans)).toBe(`x <@&${MODS}>  y <@${ALICE}>`);
  });
});

describe('mention query', () => {
  it.each<[string, number | null, ReturnType<typeof findMentionQuery>]>([
    ['@al', 3, { query: 'al', start: 0, end: 3 }],
    ['hi @', 4, { query: '', start: 3, end: 4 }],
    ['(@bo', 4, { query: 'bo', start: 1, end: 4 }],
    ['[@b', 3, { query: 'b', start: 1, end: 3 }],
    ['{@b', 3, { query: 'b', start: 1, end: 3 }],
    ['a@b', 3, null],
    ['@al x', 5, null],
    ['@a@b', 4, null],
    ['@alice hi', 3, { query: 'al', start: 0, end: 3 }],
    ['@al', null, null],
  ])('%j with the caret at %s', (text, caret, expected) => {
    expect(findMentionQuery(text, caret)).toEqual(expected);
  });
});

describe('suggestions', () => {
  const source = { members: MEMBERS, roles: ROLES, currentUserId: ME };
  const shape = (query: string) =>
    buildMentionSuggestions(query, source, t, 'en').map((section) => ({
      key: section.key,
      title: section.title,
      labels: section.items.map((item) => item.label),
    }));

  it('a lone @ offers only mentionable, non-default roles, highest first', () => {
    expect(shape('')).toEqual([{ key: 'roles', title: 'Roles', labels: ['Admins', 'Mods'] }]);
  });

  it('matches nickname, display name or username; never oneself or those who turned mentions off', () => {
    // "al" matches Alice by username, Alma is me, Alfie has mentions off.
    expect(shape(' AL ')).toEqual([{ key: 'users', title: 'Users', labels: ['Ally'] }]);
    expect(shape('b')).toEqual([{ key: 'users', title: 'Users', labels: ['Bob'] }]);
    expect(shape('m')).toEqual([{ key: 'roles', title: 'Roles', labels: ['Mods'] }]);
    expect(shape('zz')).toEqual([]);
  });

  it('users carry the username, colour and presence; roles their colour and type label', () => {
    const [users] = buildMentionSuggestions('bo', source, t, 'en');
    expect(users.items[0]).toEqual({
      id: BOB,
      type: 'user',
      label: 'Bob',
      secondaryLabel: '@bob',
      avatarUrl: null,
      colorHex: null,
      status: 'dnd',
    });
    const [roles] = buildMentionSuggestions('adm', source, t, 'en');
    expect(roles.items[0]).toEqual({
      id: ADMINS,
      type: 'role',
      label: 'Admins',
      secondaryLabel: 'Role',
      colorHex: '#aa2222',
    });
  });

  it('limits roles to 8 with an empty query and 5 otherwise, users to 8 by name', () => {
    const manyRoles = Array.from({ length: 12 }, (_, i) =>
      role(`r${i}`, { name: `r${i}`, position: i % 3 }),
    );
    const manyUsers = Array.from({ length: 12 }, (_, i) => ({
      ...MEMBERS[1],
      userId: `u${i}`,
      username: `r${i}`,
      displayName: `r${i}`,
    }));
    const many = { members: manyUsers, roles: manyRoles, currentUserId: null };
    const [roles] = buildMentionSuggestions('', many, t, 'en');
    expect(roles.items.map((item) => item.label)).toEqual([
      'r2',
      'r5',
      'r8',
      'r11',
      'r1',
      'r4',
      'r7',
      'r10',
    ]);
    const [users, someRoles] = buildMentionSuggestions('r', many, t, 'en');
    expect(users.items.map((item) => item.label)).toEqual([
      'r0',
      'r1',
      'r2',
      'r3',
      'r4',
      'r5',
      'r6',
      'r7',
    ]);
    expect(someRoles.items).toHaveLength(5);
  });
});
