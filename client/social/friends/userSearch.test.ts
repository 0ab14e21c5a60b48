import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createFriendsStore } from '../../core/stores';
import type { UserSearchResult } from '../../core/types';
import { createUserSearch, searchableQuery } from './userSearch';

function result(userId: string): UserSearchResult {
  return {
    userId,
    username: userId,
    displayName: userId,
    avatarUrl: null,
    status: 'online',
    relationshipState: 'none',
    friendshipId: null,
  };
}

/** A search whose answers the test releases one by one. */
function scriptedSearch() {
  const pending: { query: string; resolve: (r: UserSearchResult[]) => void; reject: () => void }[] =
    [];
  const search = vi.fn(
    (query: string) =>
      new Promise<UserSearchResult[]>((resolve, reject) => {
        pending.push({ query, resolve, reject: () => reject(new Error('down')) });
      }),
  );
  return { search, pending };
}

describe('user search', () => {
  let store: ReturnType<typeof createFriendsStore>;
  let script: ReturnType<typeof scriptedSearch>;
  let search: ReturnType<typeof createUserSearch>;

  const type = (text: string) => {
    store.getState().setSearchQuery(text);
    search.queryChanged();
  };
  const state = () => store.getState();

  beforeEach(() => {
    vi.useFakeTimers();
    store = createFriendsStore();
    script = scriptedSearch();
    search = createUserSearch({ search: script.search, store });
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  test.each([
    ['', null],
    ['a', null],
    ['  a  ', null],
    ['ab', 'ab'],
    ['  ab ', 'ab'],
    ['ğü', 'ğü'],
  ])('the query of %j is %j', (text, query) => {
    expect(searchableQuery(text)).toBe(query);
  });

  test('one character sends nothing; two send one request 240 ms after the last keystroke', async () => {
    type('a');
    await vi.advanceTimersByTimeAsync(1000);
    expect(script.search).not.toHaveBeenCalled();
    expect(state().searchLoading).toBe(false);

    type('ad');
    await vi.advanceTimersByTimeAsync(200);
    type('ada');
    await vi.advanceTimersByTimeAsync(239);
    expect(script.search).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(script.search.mock.calls).toEqual([['ada']]);
    expect(state().searchLoading).toBe(true);

    script.pending[0].resolve([result('ada')]);
    await vi.runAllTimersAsync();
    expect(state().searchResults.map((entry) => entry.userId)).toEqual(['ada']);
    expect(state().searchLoading).toBe(false);
  });

  test('tells which query the held answer belongs to', async () => {
    const answered = () => search.answered.getState().query;
    type('bo');
    await vi.advanceTimersByTimeAsync(240);
    script.pending[0].resolve([]);
    await vi.runAllTimersAsync();
    expect(answered()).toBe('bo');
    type('bob');
    expect(answered()).toBe('bo');
    await vi.advanceTimersByTimeAsync(240);
    script.pending[1].resolve([]);
    await vi.runAllTimersAsync();
    expect(answered()).toBe('bob');
    type('b');
    expect(answered()).toBeNull();
  });

  test('an answer for an older query is dropped', async () => {
    type('bo');
    await vi.advanceTimersByTimeAsync(240);
    type('bob');
    await vi.advanceTimersByTimeAsync(240);
    expect(script.search.mock.calls).toEqual([['bo'], ['bob']]);

    script.pending[1].resolve([result('bob')]);
    await vi.runAllTimersAsync();
    script.pending[0].resolve([result('boris'), result('bob')]);
    await vi.runAllTimersAsync();
    expect(state().searchResults.map((entry) => entry.userId)).toEqual(['bob']);
    expect(state().searchLoading).toBe(false);
  });

  test('an answer still under way is dropped when the text shrinks below two characters', async () => {
    store.getState().setSearchResults([result('old')]);
    type('bo');
    await vi.advanceTimersByTimeAsync(240);
    type('b');
    expect(state()).toMatchObject({ searchResults: [], searchLoading: false });
    script.pending[0].resolve([result('bob')]);
    await vi.runAllTimersAsync();
    expect(state().searchResults).toEqual([]);
  });

  test('a failed search leaves no results and stops loading', async () => {
    store.getState().setSearchResults([result('old')]);
    type('zz');
    await vi.advanceTimersByTimeAsync(240);
    script.pending[0].reject();
    await vi.runAllTimersAsync();
    expect(state()).toMatchObject({ searchResults: [], searchLoading: false });
  });

  test('running at once skips the wait and replaces a pending one', async () => {
    type('  cem ');
    const run = search.runNow();
    expect(script.search.mock.calls).toEqual([['cem']]);
    script.pending[0].resolve([result('cem')]);
    await run;
    expect(state().searchResults.map((entry) => entry.userId)).toEqual(['cem']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(script.search).toHaveBeenCalledTimes(1);
  });

  test('running at once with a short text clears instead of searching', async () => {
    store.getState().setSearchResults([result('old')]);
    store.getState().setSearchQuery('c');
    await search.runNow();
    expect(script.search).not.toHaveBeenCalled();
    expect(state().searchResults).toEqual([]);
  });
});
