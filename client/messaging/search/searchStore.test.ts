import { beforeEach, describe, expect, it } from 'vitest';
import { ApiError, type MessageSearchOptions } from '../../core/api';
import { settingsStore } from '../../core/settings/settingsStore';
import type { ChannelMessage } from '../../core/types';
import { message } from '../content/testFixtures';
import { createSearchStore, type SearchStore } from './searchStore';

interface Call {
  channelId: string;
  options: MessageSearchOptions;
  resolve: (answer: unknown) => void;
  reject: (error: unknown) => void;
}

/** A search call that answers only when the test says so. */
function pendingSearch() {
  const calls: Call[] = [];
  const search = (channelId: string, options: MessageSearchOptions) =>
    new Promise<unknown>((resolve, reject) => {
      calls.push({ channelId, options, resolve, reject });
    });
  return { calls, search };
}

const CH = 'ch-search';
const hit = (id: string, content = `text ${id}`): ChannelMessage =>
  message({ id, channelId: CH, content });
const page = (ids: string[], beforeMessageId: string | null) => ({
  messages: ids.map((id) => ({ message: hit(id), excerpt: `about ${id}` })),
  beforeMessageId,
});
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const ids = (store: SearchStore) => store.getState().results.map((result) => result.message.id);

let calls: Call[];
let store: SearchStore;

beforeEach(() => {
  settingsStore.getState().setLocalePreference('en');
  const fake = pendingSearch();
  calls = fake.calls;
  store = createSearchStore(fake.search);
});

const type = (query: string, authorId: string | null = null, channelId = CH) =>
  store.getState().setInputs({ channelId, query, authorId });

describe('starting a search', () => {
  it('sends nothing below 3 characters and the trimmed text from the third on', () => {
    type('h');
    type('he');
    type('  he  ');
    expect(calls).toHaveLength(0);
    expect(store.getState().loading).toBe(false);

    type(' hel ');
    expect(calls.map((call) => [call.channelId, call.options])).toEqual([[CH, { q: 'hel' }]]);
    expect(store.getState().loading).toBe(true);
  });

  it('counts characters, not UTF-16 units', () => {
    type('😀😀');
    expect(calls).toHaveLength(0);
  });

  it('with only an author chosen sends nothing; the filter goes along once the text is long enough', () => {
    type('', 'user-7');
    type('ab', 'user-7');
    expect(calls).toHaveLength(0);
    type('abc', 'user-7');
    expect(calls.map((call) => call.options)).toEqual([{ q: 'abc', authorId: 'user-7' }]);
  });

  it('asks again for the same text when the author or channel changes, not when nothing does', () => {
    type('hello');
    type('hello');
    type('hello', 'user-7');
    type('hello', 'user-7', 'ch-other');
    expect(calls.map((call) => [call.channelId, call.options.authorId ?? null])).toEqual([
      [CH, null],
      [CH, 'user-7'],
      ['ch-other', 'user-7'],
    ]);
  });

  it('clears results and cursor when the text becomes too short again', async () => {
    type('hello');
    calls[0]!.resolve(page(['a'], 'a'));
    await settle();
    type('he');
    expect(store.getState()).toMatchObject({
      results: [],
      nextCursor: null,
      loading: false,
      error: null,
    });
  });
});

describe('answers to superseded requests', () => {
  it('drops the late answer of an earlier text and keeps the current one', async () => {
    type('hel');
    type('hell');
    calls[1]!.resolve(page(['new'], null));
    await settle();
    calls[0]!.resolve(page(['old'], 'old'));
    await settle();
    expect(ids(store)).toEqual(['new']);
    expect(store.getState().nextCursor).toBeNull();
  });

  it('drops an answer that arrives after the text became too short', async () => {
    type('hello');
    type('he');
    calls[0]!.resolve(page(['a'], 'a'));
    await settle();
    expect(store.getState()).toMatchObject({ results: [], loading: false });
  });

  it('drops a late failure too', async () => {
    type('hel');
    type('hell');
    calls[0]!.reject(new ApiError('http', 500, null));
    await settle();
    expect(store.getState()).toMatchObject({ loading: true, error: null });
  });

  it('drops a further page asked for under the old text', async () => {
    type('hello');
    calls[0]!.resolve(page(['a'], 'a'));
    await settle();
    store.getState().loadMore();
    type('hello there');
    calls[1]!.resolve(page(['b'], null));
    calls[2]!.resolve(page(['c'], null));
    await settle();
    expect(ids(store)).toEqual(['c']);
    expect(store.getState().loadingMore).toBe(false);
  });
});

describe('further pages', () => {
  it('asks with the same text, filter and the cursor, and appends only messages not listed', async () => {
    type('hello', 'user-7');
    calls[0]!.resolve(page(['a', 'b'], 'b'));
    await settle();
    store.getState().loadMore();
    expect(calls[1]!.options).toEqual({ q: 'hello', authorId: 'user-7', beforeMessageId: 'b' });
    calls[1]!.resolve(page(['b', 'c', 'a', 'd'], 'd'));
    await settle();
    expect(ids(store)).toEqual(['a', 'b', 'c', 'd']);
    expect(store.getState().nextCursor).toBe('d');
  });

  it('runs one at a time', async () => {
    type('hello');
    calls[0]!.resolve(page(['a'], 'a'));
    await settle();
    store.getState().loadMore();
    store.getState().loadMore();
    expect(calls).toHaveLength(2);
    expect(store.getState().loadingMore).toBe(true);
    calls[1]!.resolve(page(['b'], 'b'));
    await settle();
    store.getState().loadMore();
    expect(calls[2]!.options.beforeMessageId).toBe('b');
  });

  it('is not offered after a bare list, which carries no cursor', async () => {
    type('hello');
    calls[0]!.resolve([hit('a'), hit('b')]);
    await settle();
    expect(ids(store)).toEqual(['a', 'b']);
    expect(store.getState().nextCursor).toBeNull();
    store.getState().loadMore();
    expect(calls).toHaveLength(1);
  });
});

describe('failures', () => {
  it('show the service error text in the panel state', async () => {
    type('hello');
    calls[0]!.reject(
      new ApiError('http', 400, {
        code: 'messages.search_query_too_short',
        message: 'ignored text',
      }),
    );
    await settle();
    expect(store.getState()).toMatchObject({
      loading: false,
      error: 'The search query is too short.',
    });
  });

  it.each([
    ['a first page', 'Search results could not be loaded.', false],
    ['a further page', 'More search results could not be loaded.', true],
  ])('of %s without a known code use their own text', async (_name, text, further) => {
    type('hello');
    if (further) {
      calls[0]!.resolve(page(['a'], 'a'));
      await settle();
      store.getState().loadMore();
    }
    calls[calls.length - 1]!.reject(new ApiError('http', 500, { code: 'unknown.code' }));
    await settle();
    expect(store.getState()).toMatchObject({ loading: false, loadingMore: false, error: text });
  });

  it('are retried by the next change of the text', async () => {
    type('hello');
    calls[0]!.reject(new ApiError('network', 0, null));
    await settle();
    expect(store.getState().error).toBe(
      'The server could not be reached. Check your connection and try again.',
    );
    type('hello!');
    expect(store.getState()).toMatchObject({ loading: true, error: null });
    calls[1]!.resolve(page(['a'], null));
    await settle();
    expect(ids(store)).toEqual(['a']);
  });
});
