import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { settingsStore } from '../../core/settings/settingsStore';
import { channelMessageStore, serverStore, toastStore } from '../../core/stores';
import type { ChannelMessage } from '../../core/types';
import { member, message } from '../content/testFixtures';
import { SearchField } from './SearchField';
import { SearchPanel } from './SearchPanel';
import type { SearchCall } from './searchStore';

const SERVER = 'srv-search';
const CH = 'ch-search';

const hit = (id: string, extra: Partial<ChannelMessage> = {}): ChannelMessage =>
  message({ id, channelId: CH, content: `text ${id}`, ...extra });

function panel(search: SearchCall, props: { query?: string; authorId?: string | null } = {}) {
  const onClose = vi.fn();
  const onAuthorChange = vi.fn();
  const view = (query: string, authorId: string | null) => (
    <SearchPanel
      channelId={CH}
      serverId={SERVER}
      open
      query={query}
      authorId={authorId}
      onAuthorChange={onAuthorChange}
      onClose={onClose}
      search={search}
    />
  );
  const rendered = render(view(props.query ?? '', props.authorId ?? null));
  return {
    onClose,
    onAuthorChange,
    rerender: (query: string, authorId: string | null = null) =>
      rendered.rerender(view(query, authorId)),
  };
}

// 5 January 2024, 12:07 wherever the tests run.
const NOON = new Date(2024, 0, 5, 12, 7).toISOString();

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

beforeEach(() => {
  settingsStore.getState().setLocalePreference('en');
  serverStore
    .getState()
    .setMembers(SERVER, [
      member('u-zed', { displayName: 'zed' }),
      member('u-emre', { displayName: 'Émile', nickname: 'Em' }),
      member('u-ada', { displayName: 'ada' }),
      member('u-item10', { displayName: 'item10' }),
      member('u-item9', { displayName: 'item9', nickname: '  ' }),
    ]);
});

afterEach(() => {
  cleanup();
  channelMessageStore.getState().clearPendingJumpTarget();
  channelMessageStore.getState().setJumpLoading(false);
});

describe('the search panel', () => {
  it('lists the members by display name in collation order, shown by nickname', () => {
    const { onAuthorChange } = panel(vi.fn());
    const select = screen.getByLabelText('Author filter');
    const options = Array.from(select.querySelectorAll('option')).map((option) => [
      option.value,
      option.textContent,
    ]);
    expect(options).toEqual([
      ['', 'All users'],
      ['u-ada', 'ada'],
      ['u-emre', 'Em'],
      ['u-item9', 'item9'],
      ['u-item10', 'item10'],
      ['u-zed', 'zed'],
    ]);
    fireEvent.change(select, { target: { value: 'u-zed' } });
    fireEvent.change(select, { target: { value: '' } });
    expect(onAuthorChange.mock.calls).toEqual([['u-zed'], [null]]);
  });

  it('asks for 3 characters before searching, also with an author chosen', () => {
    const search = vi.fn<SearchCall>();
    const { rerender } = panel(search, { query: 'ab', authorId: 'u-ada' });
    expect(screen.getByText('Type at least 3 characters.')).toBeTruthy();
    expect(
      screen.getByText('The search panel is ready. Add a little more detail to see results.'),
    ).toBeTruthy();
    rerender('', 'u-ada');
    expect(search).not.toHaveBeenCalled();
  });

  it('shows the results with author, time and excerpt; choosing one jumps to it and closes', async () => {
    let answer: (value: unknown) => void = () => undefined;
    const search = vi.fn<SearchCall>(
      () =>
        new Promise((resolve) => {
          answer = resolve;
        }),
    );
    const { onClose } = panel(search, { query: 'hello', authorId: 'u-ada' });
    expect(search).toHaveBeenCalledWith(CH, { q: 'hello', authorId: 'u-ada' });
    expect(screen.getByText('Searching messages...')).toBeTruthy();

    answer({
      messages: [
        {
          message: hit('m1', { authorDisplayName: 'Ada', createdAt: NOON }),
          excerpt: 'hello world',
        },
        { message: hit('m2', { createdAt: 'not a time' }), excerpt: 'hello again' },
      ],
      beforeMessageId: null,
    });
    await settle();

    expect(screen.getByText('2 results')).toBeTruthy();
    const first = screen.getByText('hello world').closest('button')!;
    expect(first.textContent).toBe('AdaJan 05, 12:07 PMhello world');
    const second = screen.getByText('hello again').closest('button')!;
    expect(second.querySelector('.search-result-time')!.textContent).toBe('');
    expect(screen.queryByText('Load more results')).toBeNull();

    fireEvent.click(first);
    expect(channelMessageStore.getState().pendingJumpTarget).toEqual({
      channelId: CH,
      messageId: 'm1',
      source: 'reply',
    });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('formats the time in the interface language', async () => {
    settingsStore.getState().setLocalePreference('tr');
    const search = vi.fn<SearchCall>(async () => [hit('m1', { createdAt: NOON })]);
    panel(search, { query: 'hello' });
    await settle();
    expect(document.querySelector('.search-result-time')!.textContent).toBe('05 Oca 12:07');
  });

  it('loads more with the cursor; the button reads loading and is disabled meanwhile', async () => {
    const answers: ((value: unknown) => void)[] = [];
    const search = vi.fn<SearchCall>(
      () =>
        new Promise((resolve) => {
          answers.push(resolve);
        }),
    );
    panel(search, { query: 'hello' });
    answers[0]!({
      messages: [{ message: hit('m3') }, { message: hit('m2') }],
      beforeMessageId: 'm2',
    });
    await settle();

    fireEvent.click(screen.getByText('Load more results'));
    const busy = screen.getByText('Loading...').closest('button')!;
    expect(busy.disabled).toBe(true);
    fireEvent.click(busy);
    expect(search).toHaveBeenCalledTimes(2);
    expect(search.mock.calls[1]).toEqual([CH, { q: 'hello', beforeMessageId: 'm2' }]);

    answers[1]!({
      messages: [{ message: hit('m2') }, { message: hit('m1') }],
      beforeMessageId: null,
    });
    await settle();
    const listed = Array.from(document.querySelectorAll('.search-result')).map((row) =>
      row.getAttribute('data-result-id'),
    );
    expect(listed).toEqual(['m3', 'm2', 'm1']);
    expect(screen.getByText('3 results')).toBeTruthy();
    expect(screen.queryByText('Load more results')).toBeNull();
  });

  it('shows an empty answer as no match', async () => {
    panel(
      vi.fn<SearchCall>(async () => ({ messages: [], beforeMessageId: null })),
      {
        query: 'nothing',
      },
    );
    await settle();
    expect(screen.getByText('No messages matched this query.')).toBeTruthy();
  });

  it('reports a failure inside the panel, never as a toast', async () => {
    const toasts = toastStore.getState().toasts.length;
    const search = vi.fn<SearchCall>(async () => {
      throw new ApiError('http', 403, { code: 'messages.operation_forbidden' });
    });
    panel(search, { query: 'secret' });
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'Search could not be openedYou are not allowed to do this with this message.',
    );
    expect(toastStore.getState().toasts).toHaveLength(toasts);
  });

  it('closes by its button', () => {
    const { onClose } = panel(vi.fn(), { query: 'x' });
    fireEvent.click(screen.getByLabelText('Close search panel'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('the search field', () => {
  it('offers the clear button only while it holds text', () => {
    const onClear = vi.fn();
    const onQueryChange = vi.fn();
    const field = (query: string) => (
      <SearchField
        channelId={CH}
        serverId={SERVER}
        query={query}
        onQueryChange={onQueryChange}
        onClear={onClear}
      />
    );
    const { rerender } = render(field('   '));
    expect(screen.queryByLabelText('Clear search')).toBeNull();
    const input = screen.getByPlaceholderText(
      'Search messages… (from:, mentions:, has:image|file|link, before:, after:)',
    );
    fireEvent.change(input, { target: { value: 'from:ada' } });
    expect(onQueryChange).toHaveBeenCalledWith('from:ada');
    rerender(field('from:ada'));
    fireEvent.click(screen.getByLabelText('Clear search'));
    expect(onClear).toHaveBeenCalledTimes(1);
  });
});
