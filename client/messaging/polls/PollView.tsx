// The poll block inside a channel message. Votes go to the service; the new
// tallies come back with the message update, so nothing is changed locally.
import { useRef, useState } from 'react';
import { getApiErrorText, messageApi } from '../../core/api';
import { formatNumber, useI18n } from '../../core/i18n';
import { toast } from '../../core/stores';
import type { Poll } from '../../core/types';
import { tallyPoll } from './pollTally';
import '@assets/styles/polls.css';

export type CastPollVote = (
  channelId: string,
  messageId: string,
  optionId: string,
) => Promise<unknown>;

export interface PollViewProps {
  channelId: string;
  messageId: string;
  poll: Poll;
  castVote?: CastPollVote;
}

const defaultCastVote: CastPollVote = (channelId, messageId, optionId) =>
  messageApi.castPollVote(channelId, messageId, optionId);

function closesAtText(closesAt: string): string {
  const date = new Date(closesAt);
  return Number.isNaN(date.getTime()) ? closesAt : date.toLocaleString();
}

export function PollView({
  channelId,
  messageId,
  poll,
  castVote = defaultCastVote,
}: PollViewProps) {
  const { t, locale } = useI18n();
  const [inFlight, setInFlight] = useState<string | null>(null);
  // Guards against a second click landing before the first re-render.
  const inFlightRef = useRef<string | null>(null);
  const options = tallyPoll(poll);

  const vote = async (optionId: string) => {
    if (poll.isClosed || inFlightRef.current !== null) return;
    inFlightRef.current = optionId;
    setInFlight(optionId);
    try {
      await castVote(channelId, messageId, optionId);
    } catch (error) {
      toast.error(getApiErrorText(error, 'chat.poll.voteFailed'));
    } finally {
      inFlightRef.current = null;
      setInFlight(null);
    }
  };

  let status = t(poll.multipleChoice ? 'chat.poll.multipleChoice' : 'chat.poll.singleChoice');
  if (poll.isClosed) status += ` · ${t('chat.poll.closed')}`;
  else if (poll.closesAt) {
    status += ` · ${t('chat.poll.closesAt', { date: closesAtText(poll.closesAt) })}`;
  }

  return (
    <section className={poll.isClosed ? 'poll is-closed' : 'poll'} aria-label={poll.question}>
      <div className="poll-question">{poll.question}</div>
      <div className="poll-status">{status}</div>
      <div className="poll-options">
        {options.map((option) => (
          <button
            key={option.id}
            type="button"
            className={[
              'poll-option',
              option.votedByCurrentUser ? 'is-selected' : '',
              option.leading ? 'is-leading' : '',
              inFlight === option.id ? 'is-pending' : '',
            ]
              .filter(Boolean)
              .join(' ')}
            aria-pressed={option.votedByCurrentUser}
            disabled={poll.isClosed || inFlight !== null}
            onClick={() => void vote(option.id)}
          >
            <span className="poll-option-fill" style={{ width: `${option.percent}%` }} />
            {option.votedByCurrentUser ? (
              <span className="poll-option-check" aria-hidden="true">
                ✓
              </span>
            ) : null}
            <span className="poll-option-label">{option.label}</span>
            <span className="poll-option-count">
              {`${formatNumber(option.voteCount, undefined, locale)} · ${option.percent}%`}
            </span>
          </button>
        ))}
      </div>
      <div className="poll-footer">
        {t('chat.poll.totalVoters', { count: formatNumber(poll.totalVoters, undefined, locale) })}
      </div>
    </section>
  );
}
