// The audio-thread half of noise suppression, free of any audio API so it can
// run in the worklet and in Node alike. Microphone samples are cut into
// 480-sample frames that are sent away for denoising; output is played from
// the denoised frames in order, and a frame that has not come back within two
// further frames goes out raw. The output therefore runs at least one frame
// behind the input, and never waits on the main thread.
export const FRAME_SIZE = 480;
export const TARGET_DELAY_FRAMES = 2;
export const MAX_PENDING_FRAMES = 6;

export interface ProcessRequest {
  type: 'process';
  id: number;
  buffer: Float32Array;
}

export type ProcessorInbound =
  { type: 'processed'; id: unknown; buffer: Float32Array } | { type: 'toggle'; enabled: boolean };

export class FrameScheduler {
  private readonly input = new Float32Array(FRAME_SIZE);
  private inputFill = 0;
  private current: Float32Array | null = null;
  private readIndex = 0;
  private enabled = true;
  private pending = 0;
  private nextInputId = 0;
  private nextOutputId = 0;
  private readonly fallback = new Map<number, Float32Array>();
  private readonly ready = new Map<number, Float32Array>();
  /** Frames that went out raw while enabled: late, or over the pending limit. */
  rawFrames = 0;

  constructor(private readonly send: (request: ProcessRequest) => void) {}

  /** One audio quantum: fills `output` from ready frames, consumes `input`. */
  processQuantum(input: Float32Array, output: Float32Array): void {
    const length = Math.min(input.length, output.length);
    for (let i = 0; i < length; i += 1) {
      this.loadOutputFrame();
      const frame = this.current;
      output[i] = frame && this.readIndex < frame.length ? (frame[this.readIndex++] ?? 0) : 0;
      this.input[this.inputFill++] = input[i] ?? 0;
      if (this.inputFill === FRAME_SIZE) {
        this.queueFrame(this.input.slice());
        this.inputFill = 0;
      }
    }
  }

  receive(message: ProcessorInbound): void {
    if (message.type === 'toggle') {
      this.enabled = message.enabled;
      return;
    }
    const id = message.id;
    this.pending = Math.max(0, this.pending - 1);
    // Too late: its raw fallback already went out.
    if (typeof id !== 'number' || id < this.nextOutputId) return;
    this.ready.set(id, message.buffer);
    this.fallback.delete(id);
  }

  get pendingCount(): number {
    return this.pending;
  }

  private queueFrame(frame: Float32Array): void {
    const id = this.nextInputId++;
    if (!this.enabled || this.pending >= MAX_PENDING_FRAMES) {
      if (this.enabled) this.rawFrames += 1;
      this.ready.set(id, frame);
      return;
    }
    this.fallback.set(id, frame);
    this.pending += 1;
    this.send({ type: 'process', id, buffer: frame.slice() });
  }

  private loadOutputFrame(): void {
    if (this.current && this.readIndex < this.current.length) return;
    const id = this.nextOutputId;
    let frame = this.ready.get(id);
    if (!frame && this.nextInputId - id > TARGET_DELAY_FRAMES) {
      frame = this.fallback.get(id);
      if (frame) this.rawFrames += 1;
    }
    if (!frame) {
      this.current = null;
      return;
    }
    this.ready.delete(id);
    this.fallback.delete(id);
    this.nextOutputId += 1;
    this.current = frame;
    this.readIndex = 0;
  }
}
