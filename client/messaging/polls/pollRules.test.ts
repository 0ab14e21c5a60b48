import { describe, expect, it } from 'vitest';
import type { Poll } from '../../core/types';
import { clip, emptyPollForm, isPollFormReady, toPollDraft, type PollForm } from './pollDraft';
import { tallyPoll } from './pollTally';

function poll(counts: number[], isClosed: boolean): Poll {
  return {
    question: 'q',
    options: counts.map((voteCount, i) => ({
      id: `o${i}`,
      label: `L${i}`,
      voteCount,
      votedByCurrentUser: false,
    })),
    multipleChoice: false,
    closesAt: null,
    isClosed,
    totalVoters: counts.reduce((a, b) => a + b, 0),
  };
}

describe('tallyPoll', () => {
  it.each([
    // counts, closed, percents, leading
    [[0, 0, 0], true, [0, 0, 0], [false, false, false]],
    [[1, 2], false, [33, 67], [false, false]],
    [[1, 2], true, [33, 67], [false, true]],
    [[3, 3, 1], true, [43, 43, 14], [true, true, false]],
    [[1, 1], true, [50, 50], [true, true]],
    // 1/8 = 12.5 rounds up, 7/8 = 87.5 rounds up too
    [[1, 7], true, [13, 88], [false, true]],
    [[0, 5], true, [0, 100], [false, true]],
  ])('%j closed=%s → %j leading %j', (counts, closed, percents, leading) => {
    const tallied = tallyPoll(poll(counts, closed));
    expect(tallied.map((option) => option.percent)).toEqual(percents);
    expect(tallied.map((option) => option.leading)).toEqual(leading);
  });
});

describe('poll form rules', () => {
  const form = (question: string, options: string[]): PollForm => ({
    ...emptyPollForm(),
    question,
    options,
  });

  it.each([
    ['Q', ['a', 'b'], true],
    ['  ', ['a', 'b'], false],
    ['Q', ['a', ''], false],
    ['Q', ['a', '   ', 'b'], true],
    ['Q', ['Pizza', 'pizza'], false],
    ['Q', ['pizza ', ' pizza'], false],
    ['Q', ['a', 'b', 'A'], false],
    ['Q', ['', '', 'x', 'y'], true],
  ])('question %j options %j → ready %s', (question, options, ready) => {
    expect(isPollFormReady(form(question, options))).toBe(ready);
  });

  it('sends trimmed texts, leaves out blank options and keeps the chosen settings', () => {
    expect(
      toPollDraft({
        question: '  Tonight? ',
        options: [' Chess ', '', 'Go  ', '  '],
        multipleChoice: true,
        durationHours: null,
      }),
    ).toEqual({
      question: 'Tonight?',
      options: ['Chess', 'Go'],
      multipleChoice: true,
      durationHours: null,
    });
  });

  it('starts with two empty options, single choice and a day', () => {
    expect(emptyPollForm()).toEqual({
      question: '',
      options: ['', ''],
      multipleChoice: false,
      durationHours: 24,
    });
  });

  it('cuts by characters, never inside an emoji', () => {
    expect(clip('abc', 2)).toBe('ab');
    expect(clip('a\u{1F600}b', 2)).toBe('a\u{1F600}');
    expect(clip('\u{1F600}'.repeat(3), 3)).toBe('\u{1F600}'.repeat(3));
  });
});
