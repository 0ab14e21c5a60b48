import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { toastStore } from '../../core/stores';
import type { Poll } from '../../core/types';
import { PollView } from './PollView';

function poll(extra: Partial<Poll> = {}): Poll {
  return {
    question: 'What should we play?',
    options: [
      { id: 'a', label: 'Chess', voteCount: 1, votedByCurrentUser: true },
      { id: 'b', label: 'Go', voteCount: 2, votedByCurrentUser: false },
    ],
    multipleChoice: false,
    closesAt: null,
    isClosed: false,
    totalVoters: 3,
    ...extra,
  };
}

const toasts = () => toastStore.getState().toasts.map((toast) => [toast.type, toast.message]);
const option = (name: RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => toastStore.setState({ toasts: [] }));
afterEach(cleanup);

describe('PollView', () => {
  it('draws the header, the shares, the selection and the voters', () => {
    const closesAt = '2030-05-01T10:00:00Z';
    const { container } = render(
      <PollView channelId="c" messageId="m" poll={poll({ closesAt })} castVote={vi.fn()} />,
    );
    expect(container.querySelector('.poll-status')?.textContent).toBe(
      `Single choice · Closes: ${new Date(closesAt).toLocaleString()}`,
    );
    const chess = option(/Chess/);
    expect(chess.textContent).toContain('1 · 33%');
    expect(chess.className).toContain('is-selected');
    expect(chess.getAttribute('aria-pressed')).toBe('true');
    expect(option(/Go/).getAttribute('aria-pressed')).toBe('false');
    expect(option(/Go/).textContent).toContain('2 · 67%');
    expect(
      (container.querySelector('.poll-option:nth-child(2) .poll-option-fill') as HTMLElement).style
        .width,
    ).toBe('67%');
    expect(container.querySelector('.poll-footer')?.textContent).toBe('3 voters');
    // Nothing leads while the poll is open.
    expect(container.querySelectorAll('.is-leading')).toHaveLength(0);
  });

  it('shows a closed poll as closed, its leaders marked and every option disabled', () => {
    const castVote = vi.fn();
    const { container } = render(
      <PollView
        channelId="c"
        messageId="m"
        castVote={castVote}
        poll={poll({
          multipleChoice: true,
          isClosed: true,
          closesAt: '2020-01-01T00:00:00Z',
          options: [
            { id: 'a', label: 'Chess', voteCount: 2, votedByCurrentUser: false },
            { id: 'b', label: 'Go', voteCount: 2, votedByCurrentUser: false },
            { id: 'c', label: 'Poker', voteCount: 0, votedByCurrentUser: false },
          ],
        })}
      />,
    );
    expect(container.querySelector('.poll-status')?.textContent).toBe('Multiple choice · Closed');
    expect([...container.querySelectorAll('.is-leading')].map((el) => el.textContent)).toEqual([
      'Chess2 · 50%',
      'Go2 · 50%',
    ]);
    for (const button of screen.getAllByRole('button')) {
      expect((button as HTMLButtonElement).disabled).toBe(true);
    }
    fireEvent.click(option(/Chess/));
    expect(castVote).not.toHaveBeenCalled();
  });

  it('sends one vote at a time and lets the next one go once it is answered', async () => {
    const first = deferred();
    const castVote = vi.fn(() => first.promise);
    render(<PollView channelId="c" messageId="m" poll={poll()} castVote={castVote} />);
    fireEvent.click(option(/Go/));
    fireEvent.click(option(/Chess/));
    expect(castVote).toHaveBeenCalledTimes(1);
    expect(castVote).toHaveBeenCalledWith('c', 'm', 'b');
    expect(option(/Chess/).disabled).toBe(true);
    expect(option(/Go/).disabled).toBe(true);
    await act(async () => first.resolve());
    expect(option(/Chess/).disabled).toBe(false);
    expect(toasts()).toEqual([]);
    castVote.mockImplementation(() => Promise.resolve());
    fireEvent.click(option(/Chess/));
    expect(castVote).toHaveBeenLastCalledWith('c', 'm', 'a');
  });

  it.each([
    [new ApiError('http', 409, { code: 'messages.poll_closed' }), 'This poll is closed.'],
    [new ApiError('http', 500, null), 'Could not record vote.'],
  ])('reports a refused vote (%s)', async (error, text) => {
    const castVote = vi.fn(() => Promise.reject(error));
    render(<PollView channelId="c" messageId="m" poll={poll()} castVote={castVote} />);
    await act(async () => fireEvent.click(option(/Go/)));
    expect(toasts()).toEqual([['error', text]]);
    expect(option(/Go/).disabled).toBe(false);
  });
});
