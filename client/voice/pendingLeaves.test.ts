import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/errors';
import { createPendingLeaveQueue, PENDING_LEAVE_FLUSH_DELAY_MS } from './pendingLeaves';
import { readPendingLeaves, writePendingLeaves, type PendingVoiceLeave } from './voiceStorage';

const channel = (roomId: string): PendingVoiceLeave => ({ scope: 'channel', roomId });

describe('pending voice leaves', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it('keeps one entry per room and delivers it 500 ms after queueing', async () => {
    const posted: string[] = [];
    const queue = createPendingLeaveQueue({
      postLeave: async (entry) => {
        posted.push(entry.roomId);
      },
      isOnline: () => true,
    });
    queue.enqueue(channel('a'));
    queue.enqueue({ scope: 'conversation', roomId: 'a' });
    queue.enqueue(channel('a'));
    expect(readPendingLeaves()).toEqual([{ scope: 'conversation', roomId: 'a' }, channel('a')]);
    await vi.advanceTimersByTimeAsync(PENDING_LEAVE_FLUSH_DELAY_MS - 1);
    expect(posted).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(posted).toEqual(['a', 'a']);
    expect(localStorage.getItem('murvane.voice.pendingLeaves')).toBeNull();
  });

  it('drops an entry refused with 4xx and stops at a 5xx, keeping it and those behind', async () => {
    writePendingLeaves([channel('gone'), channel('busy'), channel('later')]);
    const answers: Record<string, ApiError | null> = {
      gone: new ApiError('http', 404, null),
      busy: new ApiError('http', 503, null),
    };
    const posted: string[] = [];
    const queue = createPendingLeaveQueue({
      postLeave: async (entry) => {
        posted.push(entry.roomId);
        const error = answers[entry.roomId];
        if (error) throw error;
      },
      isOnline: () => true,
    });
    await queue.flush();
    expect(posted).toEqual(['gone', 'busy']);
    expect(readPendingLeaves()).toEqual([channel('busy'), channel('later')]);
    answers.busy = null;
    await queue.flush();
    expect(readPendingLeaves()).toEqual([]);
  });

  it('waits while offline and flushes on the online event', async () => {
    let online = false;
    const posted: string[] = [];
    const queue = createPendingLeaveQueue({
      postLeave: async (entry) => {
        posted.push(entry.roomId);
      },
      isOnline: () => online,
    });
    const target = new EventTarget();
    queue.enqueue(channel('a'));
    await queue.start(target as unknown as Window);
    await vi.advanceTimersByTimeAsync(PENDING_LEAVE_FLUSH_DELAY_MS * 2);
    expect(posted).toEqual([]);
    online = true;
    target.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(posted).toEqual(['a']);
  });

  it('runs one flush at a time and one more when asked during it', async () => {
    let release: () => void = () => undefined;
    const posted: string[] = [];
    const queue = createPendingLeaveQueue({
      postLeave: (entry) => {
        posted.push(entry.roomId);
        return entry.roomId === 'a'
          ? new Promise<void>((resolve) => {
              release = resolve;
            })
          : Promise.resolve();
      },
      isOnline: () => true,
    });
    writePendingLeaves([channel('a')]);
    const first = queue.flush();
    queue.enqueue(channel('b'));
    void queue.flush();
    expect(posted).toEqual(['a']);
    release();
    await first;
    await vi.advanceTimersByTimeAsync(PENDING_LEAVE_FLUSH_DELAY_MS);
    expect(posted).toEqual(['a', 'b']);
    expect(readPendingLeaves()).toEqual([]);
  });
});
