import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { channelMessageStore, toastStore } from '../../core/stores';
import { message } from '../content/testFixtures';
import { GifPicker } from './GifPicker';
import type { GifPage, GifProvider, GifResult } from './gifProvider';

const CH = 'ch-1';

interface Call {
  kind: 'trending' | 'search';
  query: string;
  page: number;
  pageSize: number;
  locale: string;
  resolve: (page: GifPage) => void;
  reject: (error: unknown) => void;
}

/** A provider whose answers the test hands out, in any order. */
function providerDouble() {
  const calls: Call[] = [];
  const call = (
    kind: Call['kind'],
    query: string,
    page: number,
    pageSize: number,
    locale: string,
  ) =>
    new Promise<GifPage>((resolve, reject) => {
      calls.push({ kind, query, page, pageSize, locale, resolve, reject });
    });
  const provider: GifProvider = {
    trending: (page, pageSize, locale) => call('trending', '', page, pageSize, locale),
    search: (query, page, pageSize, locale) => call('search', query, page, pageSize, locale),
  };
  return { provider, calls };
}

function gif(id: string, title = `gif ${id}`): GifResult {
  return {
    id,
    title,
    previewUrl: `https://media.example/${id}-small.gif`,
    fullUrl: `https://media.example/${id}.gif`,
  };
}

const shown = () => screen.queryAllByRole('img').map((img) => img.getAttribute('alt'));
const answer = (call: Call, ids: string[], hasNext = false, page = call.page) =>
  act(async () => call.resolve({ results: ids.map((id) => gif(id)), page, hasNext }));
const typeSearch = (value: string) =>
  fireEvent.change(screen.getByPlaceholderText('Search KLIPY'), { target: { value } });

function mount(extra: Partial<Parameters<typeof GifPicker>[0]> = {}) {
  const double = providerDouble();
  const onClose = vi.fn();
  const send = vi.fn(async () => ({}));
  const view = render(
    <div>
      <button type="button">outside</button>
      <GifPicker
        channelId={CH}
        onClose={onClose}
        provider={double.provider}
        send={send}
        {...extra}
      />
    </div>,
  );
  // Trending is asked for as soon as the popover has opened.
  act(() => vi.advanceTimersByTime(0));
  return { ...view, ...double, onClose, send };
}

beforeEach(() => {
  vi.useFakeTimers();
  toastStore.setState({ toasts: [] });
  channelMessageStore.getState().reset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('GifPicker', () => {
  it('opens on trending and appends the next page of the same kind', async () => {
    const view = mount();
    expect(
      view.calls.map(({ kind, page, pageSize, locale }) => [kind, page, pageSize, locale]),
    ).toEqual([['trending', 1, 24, 'en_US']]);
    expect(screen.getByText('Loading…')).toBeTruthy();
    await answer(view.calls[0], ['a', 'b'], true);
    expect(shown()).toEqual(['gif a', 'gif b']);
    expect(screen.getByRole('dialog', { name: 'Pick a GIF' })).toBeTruthy();
    expect(screen.getByText('Powered by KLIPY')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    expect(view.calls[1]).toMatchObject({ kind: 'trending', page: 2 });
    // What is shown stays while the next page loads.
    expect(shown()).toEqual(['gif a', 'gif b']);
    await answer(view.calls[1], ['c'], false);
    expect(shown()).toEqual(['gif a', 'gif b', 'gif c']);
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
  });

  it('searches once typing has paused for 300 ms, with the trimmed text', async () => {
    const view = mount();
    await answer(view.calls[0], ['t']);
    typeSearch('c');
    act(() => vi.advanceTimersByTime(200));
    typeSearch('cat ');
    act(() => vi.advanceTimersByTime(299));
    expect(view.calls).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(view.calls.slice(1).map(({ kind, query, page }) => [kind, query, page])).toEqual([
      ['search', 'cat', 1],
    ]);
    await answer(view.calls[1], ['c1'], true);
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    expect(view.calls[2]).toMatchObject({ kind: 'search', query: 'cat', page: 2 });

    // Trailing blanks change nothing; clearing goes back to trending.
    typeSearch('cat   ');
    act(() => vi.advanceTimersByTime(300));
    expect(view.calls).toHaveLength(3);
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    act(() => vi.advanceTimersByTime(300));
    expect(view.calls[3]).toMatchObject({ kind: 'trending', page: 1 });
  });

  it('shows only the latest load, whatever order the answers come in', async () => {
    const view = mount();
    typeSearch('dog');
    act(() => vi.advanceTimersByTime(300));
    typeSearch('cat');
    act(() => vi.advanceTimersByTime(300));
    const [trending, dog, cat] = view.calls;
    expect([dog.query, cat.query]).toEqual(['dog', 'cat']);
    await answer(cat, ['cat1']);
    await answer(dog, ['dog1']);
    await act(async () => trending.reject(new Error('late failure')));
    expect(shown()).toEqual(['gif cat1']);
    expect(screen.queryByText('Could not load GIFs.')).toBeNull();
  });

  it('drops a page that arrives after a newer search started', async () => {
    const view = mount();
    await answer(view.calls[0], ['a'], true);
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    typeSearch('owl');
    act(() => vi.advanceTimersByTime(300));
    await answer(view.calls[2], ['owl1']);
    await answer(view.calls[1], ['a2'], true);
    expect(shown()).toEqual(['gif owl1']);
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
  });

  it('says when a load failed, clearing the grid, and when nothing was found', async () => {
    const view = mount();
    await answer(view.calls[0], ['a']);
    typeSearch('zzz');
    act(() => vi.advanceTimersByTime(300));
    await act(async () => view.calls[1].reject(new Error('offline')));
    expect(shown()).toEqual([]);
    expect(screen.getByText('Could not load GIFs.')).toBeTruthy();
    typeSearch('zzzz');
    act(() => vi.advanceTimersByTime(300));
    await answer(view.calls[2], []);
    expect(screen.getByText('No results.')).toBeTruthy();
  });

  it('keeps the shown pictures when a further page fails', async () => {
    const view = mount();
    await answer(view.calls[0], ['a'], true);
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    await act(async () => view.calls[1].reject(new Error('offline')));
    expect(shown()).toEqual(['gif a']);
    expect(screen.getByText('Could not load GIFs.')).toBeTruthy();
  });

  it('labels untitled pictures and loads them lazily without dragging', async () => {
    const view = mount();
    await act(async () =>
      view.calls[0].resolve({ results: [gif('x', '')], page: 1, hasNext: false }),
    );
    const img = screen.getByRole('img');
    expect(img.getAttribute('alt')).toBe('GIF');
    expect(img.getAttribute('loading')).toBe('lazy');
    expect(img.getAttribute('draggable')).toBe('false');
    expect(img.getAttribute('src')).toBe('https://media.example/x-small.gif');
  });

  it('closes and sends the pick as an answer to the reply target, under the sending count', async () => {
    channelMessageStore.getState().setReplyTarget(CH, message({ id: 'r1' }));
    const tracked: Promise<void>[] = [];
    const trackSending = vi.fn((work: () => Promise<void>) => {
      const run = work();
      tracked.push(run);
      return run;
    });
    const view = mount({ trackSending });
    await answer(view.calls[0], ['a']);
    fireEvent.click(screen.getByRole('button', { name: 'gif a' }));
    expect(view.onClose).toHaveBeenCalledTimes(1);
    expect(trackSending).toHaveBeenCalledTimes(1);
    await act(async () => Promise.all(tracked));
    expect(view.send).toHaveBeenCalledWith(CH, {
      content: 'https://media.example/a.gif',
      replyToMessageId: 'r1',
      attachments: [],
      linkPreview: {
        url: 'https://media.example/a.gif',
        title: 'gif a',
        description: null,
        siteName: 'KLIPY',
        imageUrl: 'https://media.example/a.gif',
      },
    });
    expect(channelMessageStore.getState().replyTargets[CH] ?? null).toBeNull();
  });

  it('keeps the reply target and reports a failed send', async () => {
    channelMessageStore.getState().setReplyTarget(CH, message({ id: 'r1' }));
    const send = vi.fn(() =>
      Promise.reject(new ApiError('http', 403, { code: 'messages.send_blocked' })),
    );
    const view = mount({ send });
    await answer(view.calls[0], ['a']);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'gif a' })));
    expect(toastStore.getState().toasts.map((toast) => toast.message)).toEqual([
      'Your ability to send messages is restricted.',
    ]);
    expect(channelMessageStore.getState().replyTargets[CH]?.id).toBe('r1');
  });

  it('closes on Escape and on a press outside, not on one inside', () => {
    const view = mount();
    fireEvent.mouseDown(screen.getByPlaceholderText('Search KLIPY'));
    expect(view.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('button', { name: 'outside' }));
    expect(view.onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(view.onClose).toHaveBeenCalledTimes(2);
  });
});
