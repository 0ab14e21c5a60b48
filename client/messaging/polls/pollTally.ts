// What the poll block draws from a poll record: each option's share of all
// votes, and which options lead once the poll is closed.
import { roundHalfUp } from '../../core/i18n';
import type { Poll, PollOption } from '../../core/types';

export interface TalliedOption extends PollOption {
  /** Whole-number share of all votes; 0 while nobody voted. */
  percent: number;
  /** Closed polls only: the option has the highest count (ties all lead), never at 0 votes. */
  leading: boolean;
}

export function tallyPoll(poll: Poll): TalliedOption[] {
  const total = poll.options.reduce((sum, option) => sum + option.voteCount, 0);
  const highest = poll.options.reduce((max, option) => Math.max(max, option.voteCount), 0);
  return poll.options.map((option) => ({
    ...option,
    percent: total === 0 ? 0 : roundHalfUp((option.voteCount / total) * 100),
    leading: poll.isClosed && option.voteCount > 0 && option.voteCount === highest,
  }));
}
