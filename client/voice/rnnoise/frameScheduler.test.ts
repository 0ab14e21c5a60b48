import { describe, expect, it } from 'vitest';
import {
  FRAME_SIZE,
  FrameScheduler,
  MAX_PENDING_FRAMES,
  type ProcessRequest,
} from './frameScheduler';

const QUANTUM = 128;

/** Feeds `samples` samples (given by `value`) in 128-sample quanta; returns the output. */
function run(scheduler: FrameScheduler, samples: number, value: (index: number) => number) {
  const out: number[] = [];
  let index = 0;
  while (index < samples) {
    const length = Math.min(QUANTUM, samples - index);
    const input = new Float32Array(length).map((_, i) => value(index + i));
    const output = new Float32Array(length);
    scheduler.processQuantum(input, output);
    out.push(...output);
    index += length;
  }
  return out;
}

const frameOf = (sample: number) => Math.floor(sample / FRAME_SIZE) + 1;

describe('FrameScheduler', () => {
  it('plays denoised frames in order, one frame behind, when every frame comes back at once', () => {
    const sent: ProcessRequest[] = [];
    const scheduler = new FrameScheduler((request) => {
      sent.push(request);
      // The main thread answers with the frame negated, so the output shows it was processed.
      scheduler.receive({
        type: 'processed',
        id: request.id,
        buffer: request.buffer.map((v) => -v),
      });
    });
    const out = run(scheduler, FRAME_SIZE * 6, frameOf);
    expect(sent.map((request) => request.id)).toEqual([0, 1, 2, 3, 4, 5]);
    // The first frame is silence: output starts only once a frame is complete.
    expect(out.slice(0, FRAME_SIZE).every((v) => v === 0)).toBe(true);
    const firstOut = out.findIndex((v) => v !== 0);
    expect(out[firstOut]).toBe(-1);
    const frames = new Set(out.filter((v) => v !== 0));
    expect([...frames]).toEqual([-1, -2, -3, -4, -5]);
    expect(scheduler.rawFrames).toBe(0);
  });

  it('sends a late frame out raw after two further frames and drops its late answer', () => {
    const sent: ProcessRequest[] = [];
    const scheduler = new FrameScheduler((request) => sent.push(request));
    const answer = (id: number) => {
      const request = sent.find((item) => item.id === id) as ProcessRequest;
      scheduler.receive({ type: 'processed', id, buffer: request.buffer.map((v) => -v) });
    };
    // Three frames in, none answered: frame 0 must go out raw once frame 3 is queued.
    const out = run(scheduler, FRAME_SIZE * 4, frameOf);
    expect(out.filter((v) => v === 1)).toHaveLength(FRAME_SIZE);
    expect(scheduler.rawFrames).toBe(1);
    answer(0); // too late
    answer(1);
    answer(2);
    answer(3);
    const later = run(scheduler, FRAME_SIZE * 3, () => 9);
    const values = later.filter((v) => v !== 1 && v !== 0);
    // Frames 1..3 come out processed and in order; nothing of the late frame 0 appears again.
    expect(values.slice(0, FRAME_SIZE * 3)).toEqual([
      ...Array<number>(FRAME_SIZE).fill(-2),
      ...Array<number>(FRAME_SIZE).fill(-3),
      ...Array<number>(FRAME_SIZE).fill(-4),
    ]);
    expect(scheduler.pendingCount).toBe(3);
  });

  it('passes frames raw without sending them while six are pending or when disabled', () => {
    const sent: ProcessRequest[] = [];
    const scheduler = new FrameScheduler((request) => sent.push(request));
    run(scheduler, FRAME_SIZE * 10, frameOf);
    expect(sent).toHaveLength(MAX_PENDING_FRAMES);
    expect(scheduler.pendingCount).toBe(MAX_PENDING_FRAMES);

    const bypass = new FrameScheduler((request) => sent.push(request));
    bypass.receive({ type: 'toggle', enabled: false });
    const before = sent.length;
    const out = run(bypass, FRAME_SIZE * 3, frameOf);
    expect(sent.length).toBe(before);
    expect(out.filter((v) => v === 1)).toHaveLength(FRAME_SIZE);
    expect(bypass.rawFrames).toBe(0);
  });

  it('ignores an answer whose id is not a number but still counts it as returned', () => {
    const sent: ProcessRequest[] = [];
    const scheduler = new FrameScheduler((request) => sent.push(request));
    run(scheduler, FRAME_SIZE, frameOf);
    expect(scheduler.pendingCount).toBe(1);
    scheduler.receive({ type: 'processed', id: 'x', buffer: new Float32Array(FRAME_SIZE) });
    scheduler.receive({ type: 'processed', id: 'y', buffer: new Float32Array(FRAME_SIZE) });
    expect(scheduler.pendingCount).toBe(0);
  });
});
