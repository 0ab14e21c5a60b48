import { describe, expect, it } from 'vitest';
import type { CustomEmoji, Reaction } from '../../core/types';
import {
  applyOwnReaction,
  reactionListOf,
  reactionName,
  unicodeEmoji,
  type PickedEmoji,
  type ReactionChange,
} from './reactionList';

const party: CustomEmoji = {
  id: 'e-party',
  name: 'party',
  imageUrl: 'https://cdn.example/party.png',
  isAnimated: false,
  isExternal: false,
};
// Another server's emoji with the same name: emoji are told apart by id.
const otherParty: CustomEmoji = { ...party, id: 'e-party-2', isExternal: true };

function uni(text: string, count: number, mine = false): Reaction {
  return { key: text, kind: 'unicode', unicodeEmoji: text, count, reactedByCurrentUser: mine };
}
function custom(emoji: CustomEmoji, count: number, mine = false): Reaction {
  return { key: emoji.id, kind: 'custom', customEmoji: emoji, count, reactedByCurrentUser: mine };
}

const thumbs = unicodeEmoji('👍');
const fire = unicodeEmoji('🔥');
const partyPick: PickedEmoji = { kind: 'custom', customEmoji: party };

describe('working out the list when the answer has none', () => {
  const cases: [string, Reaction[], PickedEmoji, ReactionChange, Reaction[]][] = [
    [
      'adding a new emoji appends it',
      [uni('🔥', 2)],
      thumbs,
      'add',
      [uni('🔥', 2), uni('👍', 1, true)],
    ],
    ['adding a new custom emoji keys it by id', [], partyPick, 'add', [custom(party, 1, true)]],
    [
      'removing an emoji not in the list changes nothing',
      [uni('🔥', 2)],
      thumbs,
      'remove',
      [uni('🔥', 2)],
    ],
    [
      'adding to an entry raises its count and marks it',
      [uni('👍', 2)],
      thumbs,
      'add',
      [uni('👍', 3, true)],
    ],
    [
      'adding again what the user already added keeps the count',
      [uni('👍', 2, true)],
      thumbs,
      'add',
      [uni('👍', 2, true)],
    ],
    [
      'removing lowers the count and unmarks it',
      [uni('👍', 3, true), uni('🔥', 1)],
      thumbs,
      'remove',
      [uni('👍', 2), uni('🔥', 1)],
    ],
    [
      'removing the last reaction drops the entry',
      [uni('🔥', 1), uni('👍', 1, true), uni('😀', 4)],
      thumbs,
      'remove',
      [uni('🔥', 1), uni('😀', 4)],
    ],
    ['a count never goes below zero', [uni('👍', 0)], thumbs, 'remove', []],
    [
      'custom entries match by id, not by name',
      [custom(otherParty, 2)],
      partyPick,
      'add',
      [custom(otherParty, 2), custom(party, 1, true)],
    ],
    [
      'a Unicode emoji never matches a custom entry',
      [custom({ ...party, id: '🔥' }, 1)],
      fire,
      'add',
      [custom({ ...party, id: '🔥' }, 1), uni('🔥', 1, true)],
    ],
  ];
  it.each(cases)('%s', (_name, before, emoji, change, after) => {
    const frozen = Object.freeze(before.map((entry) => Object.freeze({ ...entry })));
    expect(applyOwnReaction(frozen, emoji, change)).toEqual(after);
  });
});

describe('reading a reaction answer', () => {
  it.each([
    [{ reactions: [uni('👍', 1)] }, [uni('👍', 1)]],
    // An empty list is a list: the message has no reactions left.
    [{ reactions: [] }, []],
    [{}, null],
    [{ reactions: null }, null],
    [undefined, null],
    ['', null],
  ])('%j → %j', (response, list) => {
    expect(reactionListOf(response)).toEqual(list);
  });
});

describe('naming a reaction', () => {
  it.each([
    [custom(party, 1), 'party'],
    [uni('👍', 1), '👍'],
    [
      { key: 'x', kind: 'unicode', unicodeEmoji: null, count: 1, reactedByCurrentUser: false },
      'emoji',
    ],
  ] as [Reaction, string][])('%#', (reaction, name) => {
    expect(reactionName(reaction)).toBe(name);
  });
});
