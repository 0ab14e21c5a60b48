import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelMessageStore, readStateStore } from '../../core/stores';
import type { ChannelMessage } from '../../core/types';
import { message } from '../content/testFixtures';
import { loadOlder, openChannel, scrollModeFor, type TimelineApi } from './timelineLoader';

const CH = 'ch-1';
const page = (ids: string[]) => ids.map((id) => message({ id, channelId: CH }));

function fakeApi(overrides: Partial<TimelineApi> = {}): TimelineApi {
  return {
    getMessages: vi.fn(async () => ({
      messages: page(['n1', 'n2']),
      hasMore: true,
      oldestId: 'n1',
    })),
    getMessageContext: vi.fn(async () => ({
      messages: page(['c1', 'c2', 'c3']),
      hasOlder: true,
      messageId: 'c2',
    })),
    updateReadState: vi.fn(),
    ...overrides,
  };
}

const ids = (list: ChannelMessage[] | undefined) => (list ?? []).map((m) => m.id);

beforeEach(() => {
  channelMessageStore.getState().reset();
  readStateStore.getState().reset();
});
afterEach(() => vi.restoreAllMocks());

describe('opening a channel', () => {
  it('loads the newest page and clears the unread count and loading', async () => {
    readStateStore.getState().incrementFromMessage(CH, 'x', '2024-01-01T00:00:00Z');
    const api = fakeApi();
    await openChannel(CH, 'normal', api);
    const state = channelMessageStore.getState();
    expect(ids(state.messages[CH])).toEqual(['n1', 'n2']);
    expect(state.hasMore[CH]).toBe(true);
    expect(state.oldestId[CH]).toBe('n1');
    expect(state.loading[CH]).toBeUndefined();
    expect(readStateStore.getState().counts[CH]).toBe(0);
    expect(api.getMessages).toHaveBeenCalledWith(CH, null);
  });

  it('in jump mode keeps the context page, highlights the target and skips the newest page', async () => {
    channelMessageStore
      .getState()
      .queueJumpTarget({ channelId: CH, messageId: 'c2', source: 'reply' });
    expect(scrollModeFor(CH)).toBe('jump');
    expect(scrollModeFor('other')).toBe('normal');
    const api = fakeApi();
    await openChannel(CH, 'jump', api);
    const state = channelMessageStore.getState();
    expect(ids(state.messages[CH])).toEqual(['c1', 'c2', 'c3']);
    expect(state.oldestId[CH]).toBe('c1');
    expect(state.hasMore[CH]).toBe(true);
    expect(state.highlightedMessageId).toBe('c2');
    expect(state.pendingJumpTarget).toBeNull();
    expect(state.jumpLoading).toBe(true); // cleared once the row is found
    expect(api.getMessages).not.toHaveBeenCalled();
  });

  it('falls back to the newest page without a highlight when the context fails', async () => {
    channelMessageStore
      .getState()
      .queueJumpTarget({ channelId: CH, messageId: 'c2', source: 'notification' });
    const api = fakeApi({ getMessageContext: vi.fn(async () => Promise.reject(new Error('404'))) });
    await openChannel(CH, 'jump', api);
    const state = channelMessageStore.getState();
    expect(ids(state.messages[CH])).toEqual(['n1', 'n2']);
    expect(state.highlightedMessageId).toBeNull();
    expect(state.pendingJumpTarget).toBeNull();
  });

  it('keeps what was held when the newest page fails', async () => {
    channelMessageStore.getState().appendMessage(message({ id: 'live', channelId: CH }));
    await openChannel(
      CH,
      'normal',
      fakeApi({ getMessages: vi.fn(async () => Promise.reject(new Error('x'))) }),
    );
    expect(ids(channelMessageStore.getState().messages[CH])).toEqual(['live']);
    expect(channelMessageStore.getState().loading[CH]).toBeUndefined();
  });
});

describe('loading older history', () => {
  it('asks with the oldest id, prepends without duplicates and updates the cursor', async () => {
    channelMessageStore.getState().setMessages(CH, page(['m3', 'm4']), true, 'm3');
    const getMessages = vi.fn(async () => ({
      messages: page(['m1', 'm2', 'm3']),
      hasMore: false,
      oldestId: 'm1',
    }));
    expect(await loadOlder(CH, fakeApi({ getMessages }))).toBe(true);
    expect(getMessages).toHaveBeenCalledWith(CH, 'm3');
    const state = channelMessageStore.getState();
    expect(ids(state.messages[CH])).toEqual(['m1', 'm2', 'm3', 'm4']);
    expect(state.hasMore[CH]).toBe(false);
    expect(state.oldestId[CH]).toBe('m1');
  });

  it.each([
    ['while loading', true, true, 'm3'],
    ['without more history', false, false, 'm3'],
    ['without a cursor', false, true, null],
  ])('does nothing %s', async (_name, loading, hasMore, cursor) => {
    channelMessageStore.getState().setMessages(CH, page(['m3']), hasMore, cursor);
    if (loading) channelMessageStore.getState().setLoading(CH, true);
    const api = fakeApi();
    expect(await loadOlder(CH, api)).toBe(false);
    expect(api.getMessages).not.toHaveBeenCalled();
  });

  it('clears loading after a failure', async () => {
    channelMessageStore.getState().setMessages(CH, page(['m3']), true, 'm3');
    await loadOlder(
      CH,
      fakeApi({ getMessages: vi.fn(async () => Promise.reject(new Error('x'))) }),
    );
    expect(channelMessageStore.getState().loading[CH]).toBeUndefined();
    expect(ids(channelMessageStore.getState().messages[CH])).toEqual(['m3']);
  });
});
