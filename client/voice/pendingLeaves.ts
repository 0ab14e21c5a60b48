// Leave notices that could not be delivered are queued in local storage and
// retried: 500 ms after queueing, on every `online` event and at start. A 4xx
// answer means the service will never take the notice, so it is dropped; no
// answer or a 5xx keeps it (and everything behind it) for the next try.
import { isApiError } from '../core/api/errors';
import { readPendingLeaves, writePendingLeaves, type PendingVoiceLeave } from './voiceStorage';

export const PENDING_LEAVE_FLUSH_DELAY_MS = 500;

export interface PendingLeaveDeps {
  postLeave: (entry: PendingVoiceLeave) => Promise<unknown>;
  isOnline: () => boolean;
}

function sameRoom(a: PendingVoiceLeave, b: PendingVoiceLeave): boolean {
  return a.scope === b.scope && a.roomId === b.roomId;
}

function refusedForGood(error: unknown): boolean {
  return isApiError(error) && error.status >= 400 && error.status <= 499;
}

export function createPendingLeaveQueue(deps: PendingLeaveDeps) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running: Promise<void> | null = null;
  let wanted = false;
  const listened = new WeakSet<Pick<Window, 'addEventListener'>>();

  const schedule = (): void => {
    if (!deps.isOnline() || timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      void flush();
    }, PENDING_LEAVE_FLUSH_DELAY_MS);
  };

  const runFlush = async (): Promise<void> => {
    let list = readPendingLeaves();
    while (list.length > 0) {
      const entry = list[0] as PendingVoiceLeave;
      try {
        await deps.postLeave(entry);
      } catch (error) {
        if (!refusedForGood(error)) return;
      }
      // Re-read: entries may have been queued while the post was under way.
      list = readPendingLeaves().filter((held) => !sameRoom(held, entry));
      writePendingLeaves(list);
    }
  };

  const flush = (): Promise<void> => {
    if (!deps.isOnline()) return Promise.resolve();
    if (running) {
      wanted = true;
      return running;
    }
    running = runFlush()
      .catch((error: unknown) => console.info('[voice] pending leave flush failed', error))
      .finally(() => {
        running = null;
        if (wanted) {
          wanted = false;
          schedule();
        }
      });
    return running;
  };

  /** Once per event source: flush on every `online` event. */
  const listen = (target: Pick<Window, 'addEventListener'>): void => {
    if (listened.has(target)) return;
    listened.add(target);
    target.addEventListener('online', () => void flush());
  };

  const enqueue = (entry: PendingVoiceLeave): void => {
    const list = readPendingLeaves().filter((held) => !sameRoom(held, entry));
    list.push({ scope: entry.scope, roomId: entry.roomId });
    writePendingLeaves(list);
    // A leave queued while offline goes out when the network is back, even
    // when nothing was pending at start.
    if (typeof window !== 'undefined') listen(window);
    schedule();
  };

  /** Flushes on every `online` event from now on, and now. */
  const start = (target: Pick<Window, 'addEventListener'> = window): Promise<void> => {
    listen(target);
    return flush();
  };

  return { enqueue, flush, start };
}

export type PendingLeaveQueue = ReturnType<typeof createPendingLeaveQueue>;
