// The poll composer's draft and the rules it must meet before it can be sent.
import type { PollDraft } from '../../core/api';

export const MAX_QUESTION_CHARS = 200;
export const MAX_OPTION_CHARS = 80;
export const MIN_OPTIONS = 2;
export const MAX_OPTIONS = 8;
export const DEFAULT_DURATION_HOURS = 24;

/** The deadlines offered, in the order shown; null is a poll without one. */
export const POLL_DURATIONS: readonly { hours: number | null; textKey: string }[] = [
  { hours: null, textKey: 'chat.poll.composer.duration.unlimited' },
  { hours: 1, textKey: 'chat.poll.composer.duration.h1' },
  { hours: 4, textKey: 'chat.poll.composer.duration.h4' },
  { hours: 8, textKey: 'chat.poll.composer.duration.h8' },
  { hours: 24, textKey: 'chat.poll.composer.duration.d1' },
  { hours: 72, textKey: 'chat.poll.composer.duration.d3' },
  { hours: 168, textKey: 'chat.poll.composer.duration.d7' },
];

export interface PollForm {
  question: string;
  options: string[];
  multipleChoice: boolean;
  durationHours: number | null;
}

export function emptyPollForm(): PollForm {
  return {
    question: '',
    options: ['', ''],
    multipleChoice: false,
    durationHours: DEFAULT_DURATION_HOURS,
  };
}

/** Lengths count characters, not UTF-16 units, as the service does. */
export function charCount(text: string): number {
  return Array.from(text).length;
}

/** Cuts a field's value to its limit without splitting a character. */
export function clip(text: string, maxChars: number): string {
  const chars = Array.from(text);
  return chars.length <= maxChars ? text : chars.slice(0, maxChars).join('');
}

/** The options that will be sent: trimmed, blanks left out, in the order shown. */
export function filledOptions(options: readonly string[]): string[] {
  return options.map((option) => option.trim()).filter((option) => option !== '');
}

export function isPollFormReady(form: PollForm): boolean {
  if (form.question.trim() === '') return false;
  const options = filledOptions(form.options);
  if (options.length < MIN_OPTIONS) return false;
  const folded = options.map((option) => option.toLowerCase());
  return new Set(folded).size === folded.length;
}

export function toPollDraft(form: PollForm): PollDraft {
  return {
    question: form.question.trim(),
    options: filledOptions(form.options),
    multipleChoice: form.multipleChoice,
    durationHours: form.durationHours,
  };
}
