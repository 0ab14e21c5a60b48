import { describe, expect, it, vi } from 'vitest';
import { createReadStateStore } from './readStateStore';

describe('ReadStateStore', () => {
  it('server snapshots apply matching read states and zero the rest', () => {
    const store = createReadStateStore();
    store.getState().incrementFromMessage('c2', 'm0', '2024-01-01T00:00:00Z');
    store.getState().setServerSnapshots(
      ['c1', 'c2'],
      [
        {
          channelId: 'c1',
          unreadCount: -4,
          firstUnreadAt: '',
          firstUnreadMessageId: 'm1',
          lastReadAt: '2024-01-02T00:00:00Z',
          lastReadMessageId: null,
        },
        { channelId: 'other', unreadCount: 9 },
      ],
    );
    const state = store.getState();
    expect(state.counts).toEqual({ c1: 0, c2: 0 });
    expect(state.firstUnreadMessageId).toEqual({ c1: 'm1' });
    expect(state.firstUnreadAt).toEqual({});
    expect(state.lastReadAt).toEqual({ c1: '2024-01-02T00:00:00Z' });
  });

  it('increments keep the first unread markers of the earliest message', () => {
    const store = createReadStateStore();
    store.getState().incrementFromMessage('c1', 'm1', 't1');
    store.getState().incrementFromMessage('c1', 'm2', 't2');
    store.getState().clearCount('c1');
    store.getState().incrementFromMessage('c1', 'm3', 't3');
    const state = store.getState();
    expect(state.counts.c1).toBe(1);
    expect(state.firstUnreadMessageId.c1).toBe('m1');
    expect(state.firstUnreadAt.c1).toBe('t1');
  });

  it('setViewportState is a no-op when unchanged', () => {
    const store = createReadStateStore();
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().setViewportState(null, false);
    store.getState().setViewportState('c1', true);
    store.getState().setViewportState('c1', true);
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
