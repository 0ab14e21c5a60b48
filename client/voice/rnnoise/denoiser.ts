// RNNoise on the main thread: one denoise state with its two PCM buffers in
// the WebAssembly heap, denoising 480-sample frames in place.
import { FRAME_SIZE } from './frameScheduler';

/** The parts of the compiled RNNoise module used here. */
export interface RnnoiseModule {
  HEAPF32: Float32Array;
  _malloc(bytes: number): number;
  _free(pointer: number): void;
  _rnnoise_create(model: number): number;
  _rnnoise_destroy(state: number): void;
  _rnnoise_process_frame(state: number, output: number, input: number): number;
}

const SCALE = 32768;

let modulePromise: Promise<RnnoiseModule> | null = null;

/** Loads the module once; the WebAssembly is inlined, so nothing else is fetched. */
export function loadRnnoiseModule(): Promise<RnnoiseModule> {
  modulePromise ??= import('@jitsi/rnnoise-wasm/dist/rnnoise-sync.js').then(async (imported) => {
    const create = imported.default as unknown as () => RnnoiseModule & { ready: Promise<unknown> };
    const module = create();
    await module.ready;
    return module;
  });
  modulePromise.catch(() => {
    modulePromise = null;
  });
  return modulePromise;
}

export class RnnoiseDenoiser {
  readonly frameSize = FRAME_SIZE;
  private state = 0;
  private inputPointer = 0;
  private outputPointer = 0;
  private destroyed = false;

  constructor(private readonly module: RnnoiseModule) {
    const bytes = this.frameSize * 4;
    this.state = module._rnnoise_create(0);
    this.inputPointer = module._malloc(bytes);
    this.outputPointer = module._malloc(bytes);
    if (!this.state || !this.inputPointer || !this.outputPointer) {
      this.destroy();
      throw new Error('Failed to allocate DenoiseState or PCM buffers.');
    }
  }

  /** Denoises `frame` (samples in −1…1) in place. */
  processFrame(frame: Float32Array): void {
    if (this.destroyed) throw new Error('This denoise state has already been destroyed.');
    if (frame.length !== this.frameSize) {
      throw new Error(`Expected frame size ${this.frameSize}, but got ${frame.length}`);
    }
    const heap = this.module.HEAPF32;
    const inputIndex = this.inputPointer >> 2;
    for (let i = 0; i < frame.length; i += 1) {
      const scaled = (frame[i] ?? 0) * SCALE;
      heap[inputIndex + i] = scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : scaled;
    }
    this.module._rnnoise_process_frame(this.state, this.outputPointer, this.inputPointer);
    // The heap may have grown (and been replaced) during the call.
    const out = this.module.HEAPF32;
    const outputIndex = this.outputPointer >> 2;
    for (let i = 0; i < frame.length; i += 1) {
      const value = (out[outputIndex + i] ?? 0) / SCALE;
      frame[i] = value < -1 ? -1 : value > 1 ? 1 : value;
    }
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    if (this.state) this.module._rnnoise_destroy(this.state);
    if (this.inputPointer) this.module._free(this.inputPointer);
    if (this.outputPointer) this.module._free(this.outputPointer);
    this.state = 0;
    this.inputPointer = 0;
    this.outputPointer = 0;
  }
}
