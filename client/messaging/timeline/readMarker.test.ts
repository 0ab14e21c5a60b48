import { describe, expect, it, vi } from 'vitest';
import type { ChannelReadState } from '../../core/types';
import { ReadMarkerReporter } from './readMarker';

interface Deferred {
  id: string;
  resolve: (state: ChannelReadState) => void;
  reject: (error: unknown) => void;
}

function setup(acknowledged: string | null = null) {
  const calls: Deferred[] = [];
  const view = { atBottom: true, lastMessageId: 'm1' as string | null };
  const applied: ChannelReadState[] = [];
  const reporter = new ReadMarkerReporter('ch', acknowledged, {
    update: (_channel, id) =>
      new Promise<ChannelReadState>((resolve, reject) => calls.push({ id, resolve, reject })),
    applySnapshot: (state) => applied.push(state),
    current: () => view,
  });
  const answer = (call: Deferred) =>
    call.resolve({ channelId: 'ch', unreadCount: 0, lastReadMessageId: call.id });
  return { calls, view, applied, reporter, answer };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('read position reports', () => {
  it('keeps one update in flight and folds arrivals into one follow-up for the newest', async () => {
    const { calls, view, applied, reporter, answer } = setup();
    reporter.report('m1');
    for (const id of ['m2', 'm3', 'm4']) {
      view.lastMessageId = id;
      reporter.report(id);
    }
    expect(calls.map((call) => call.id)).toEqual(['m1']);
    answer(calls[0]);
    await settle();
    expect(calls.map((call) => call.id)).toEqual(['m1', 'm4']);
    answer(calls[1]);
    await settle();
    expect(calls).toHaveLength(2);
    expect(applied.map((state) => state.lastReadMessageId)).toEqual(['m1', 'm4']);
    expect(reporter.acknowledgedId).toBe('m4');
  });

  it('does nothing for the acknowledged marker, an empty id or while scrolled up', async () => {
    const { calls, view, reporter, answer } = setup('m1');
    reporter.report('m1');
    reporter.report(null);
    expect(calls).toHaveLength(0);
    reporter.report('m2');
    view.atBottom = false;
    view.lastMessageId = 'm3';
    answer(calls[0]);
    await settle();
    expect(calls).toHaveLength(1);
  });

  it('drops a failed update without retrying the same message in a loop', async () => {
    const { calls, view, reporter } = setup();
    reporter.report('m1');
    calls[0].reject(new Error('offline'));
    await settle();
    expect(calls).toHaveLength(1);
    expect(reporter.pending).toBeNull();
    // The next measurement at the bottom tries again.
    reporter.report('m1');
    expect(calls).toHaveLength(2);
    // A newer arrival during a failing update still gets its own report.
    view.lastMessageId = 'm2';
    calls[1].reject(new Error('offline'));
    await settle();
    expect(calls.map((call) => call.id)).toEqual(['m1', 'm1', 'm2']);
  });

  it('applies a late answer after closing but starts nothing more', async () => {
    const { calls, view, applied, reporter, answer } = setup();
    reporter.report('m1');
    view.lastMessageId = 'm2';
    reporter.close();
    answer(calls[0]);
    await settle();
    expect(applied).toHaveLength(1);
    expect(calls).toHaveLength(1);
    reporter.report('m3');
    expect(calls).toHaveLength(1);
    expect(vi.isFakeTimers()).toBe(false);
  });
});
