// Noise suppression as the microphone pipeline runs it: the audio-thread frame
// scheduler (client/voice/rnnoise/frameScheduler.ts) in a worker thread paced
// like the real-time audio thread (128-sample quanta at 48 kHz), exchanging
// transferred frames with this thread, which denoises them with the same
// RNNoise wrapper the client uses (client/voice/rnnoise/denoiser.ts).
//
// The input is made here: speech from espeak-ng, resampled to 48 kHz and
// mixed with pink noise by sox. Printed:
//   SNR before/after   clean speech against what is not speech, in the noisy
//                      input and in the denoised output (aligned to RNNoise's delay)
//   noise in pauses    the level where nobody speaks, before and after
//   time per frame     the main thread's denoising of one 10 ms frame, p50/p99
//                      (one pass over the file, frame after frame)
//   raw frames         frames that went out undenoised, at idle and with the
//                      main thread blocked by long tasks (BENCH_BLOCK_MS every
//                      BENCH_BLOCK_EVERY_MS, default 50 ms every 250 ms)
//
//   node --import tsx bench/rnnoise.ts
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  isMainThread,
  MessageChannel,
  parentPort,
  receiveMessageOnPort,
  workerData,
  Worker,
  type MessagePort,
} from 'node:worker_threads';
import { loadRnnoiseModule, RnnoiseDenoiser } from '../client/voice/rnnoise/denoiser';
import {
  FRAME_SIZE,
  FrameScheduler,
  type ProcessRequest,
} from '../client/voice/rnnoise/frameScheduler';

const SAMPLE_RATE = 48000;
const QUANTUM = 128;

interface AudioThreadInput {
  samples: Float32Array;
  port: MessagePort;
}

interface AudioThreadResult {
  output: Float32Array;
  rawFrames: number;
}

/** The audio thread: one quantum every 128/48000 s, messages taken between quanta. */
function runAudioThread({ samples, port }: AudioThreadInput): AudioThreadResult {
  const scheduler = new FrameScheduler((request) =>
    port.postMessage(request, [request.buffer.buffer as ArrayBuffer]),
  );
  const output = new Float32Array(samples.length);
  const quantumMs = (QUANTUM / SAMPLE_RATE) * 1000;
  const sleeper = new Int32Array(new SharedArrayBuffer(4));
  const start = performance.now();
  for (let offset = 0, n = 0; offset < samples.length; offset += QUANTUM, n += 1) {
    for (;;) {
      const message = receiveMessageOnPort(port);
      if (!message) break;
      scheduler.receive(message.message as Parameters<FrameScheduler['receive']>[0]);
    }
    const end = Math.min(offset + QUANTUM, samples.length);
    scheduler.processQuantum(samples.subarray(offset, end), output.subarray(offset, end));
    const wait = start + (n + 1) * quantumMs - performance.now();
    if (wait > 0) Atomics.wait(sleeper, 0, 0, wait);
  }
  return { output, rawFrames: scheduler.rawFrames };
}

if (!isMainThread) {
  const input = workerData as AudioThreadInput;
  const result = runAudioThread(input);
  parentPort?.postMessage(result, [result.output.buffer as ArrayBuffer]);
} else {
  await main();
}

function readRaw(file: string): Float32Array {
  const bytes = readFileSync(file);
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4).slice();
}

function makeInput(dir: string) {
  const text =
    'The quick brown fox jumps over the lazy dog. ' +
    'Voice channels carry speech from every member to everyone else in the room. ' +
    'Noise suppression should keep the words and remove the hiss behind them. ' +
    'We measure how much of the noise is gone and how long each frame takes.';
  const speechWav = path.join(dir, 'speech.wav');
  execFileSync('espeak-ng', ['-v', 'en-us', '-s', '150', '-w', speechWav, text]);
  const speechRaw = path.join(dir, 'speech.f32');
  execFileSync('sox', [
    speechWav,
    '-t',
    'raw',
    '-e',
    'floating-point',
    '-b',
    '32',
    '-r',
    '48000',
    '-c',
    '1',
    speechRaw,
    'norm',
    '-6',
  ]);
  const speech = readRaw(speechRaw);
  const seconds = (speech.length / SAMPLE_RATE).toFixed(3);
  const noiseRaw = path.join(dir, 'noise.f32');
  execFileSync('sox', [
    '-n',
    '-t',
    'raw',
    '-e',
    'floating-point',
    '-b',
    '32',
    '-r',
    '48000',
    '-c',
    '1',
    noiseRaw,
    'synth',
    seconds,
    'pinknoise',
    'vol',
    '0.12',
  ]);
  const noise = readRaw(noiseRaw).subarray(0, speech.length);
  const noisy = new Float32Array(speech.length);
  for (let i = 0; i < noisy.length; i += 1) noisy[i] = (speech[i] ?? 0) + (noise[i] ?? 0);
  return { speech, noise, noisy };
}

function energy(samples: ArrayLike<number>, from = 0, to = samples.length): number {
  let sum = 0;
  for (let i = from; i < to; i += 1) sum += (samples[i] ?? 0) ** 2;
  return sum;
}

function db(ratio: number): string {
  return `${(10 * Math.log10(ratio)).toFixed(1)} dB`;
}

/** The lag (in samples) at which `output` best matches `reference`. */
function bestLag(reference: Float32Array, output: Float32Array, maxLag: number): number {
  let best = 0;
  let bestScore = -Infinity;
  const step = 4;
  for (let lag = 0; lag <= maxLag; lag += 1) {
    let score = 0;
    for (let i = 0; i + lag < output.length; i += step) {
      score += (reference[i] ?? 0) * (output[i + lag] ?? 0);
    }
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

/** Frames where the clean speech is nearly silent. */
function pauseFrames(speech: Float32Array): number[] {
  const frames: number[] = [];
  for (let f = 0; (f + 1) * FRAME_SIZE <= speech.length; f += 1) {
    const rms = Math.sqrt(energy(speech, f * FRAME_SIZE, (f + 1) * FRAME_SIZE) / FRAME_SIZE);
    if (rms < 0.001) frames.push(f);
  }
  return frames;
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? 0;
}

async function runPipeline(
  samples: Float32Array,
  denoiser: RnnoiseDenoiser,
  load: { blockMs: number; everyMs: number } | null,
) {
  const { port1, port2 } = new MessageChannel();
  const times: number[] = [];
  port1.on('message', (request: ProcessRequest) => {
    const started = performance.now();
    denoiser.processFrame(request.buffer);
    times.push(performance.now() - started);
    port1.postMessage({ type: 'processed', id: request.id, buffer: request.buffer }, [
      request.buffer.buffer as ArrayBuffer,
    ]);
  });
  const blocker = load
    ? setInterval(() => {
        const until = performance.now() + load.blockMs;
        while (performance.now() < until) {
          // A long task on the main thread.
        }
      }, load.everyMs)
    : null;
  // The worker loads this same file through tsx, then takes the audio-thread branch.
  const bootstrap = `import('tsx/esm/api').then(({ tsImport }) => tsImport(${JSON.stringify(
    fileURLToPath(import.meta.url),
  )}, ${JSON.stringify(import.meta.url)}))`;
  const worker = new Worker(bootstrap, {
    eval: true,
    workerData: { samples, port: port2 },
    transferList: [port2],
  });
  const result = await new Promise<AudioThreadResult>((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  if (blocker) clearInterval(blocker);
  port1.close();
  await worker.terminate();
  return { ...result, times };
}

async function main() {
  const dir = mkdtempSync(path.join(tmpdir(), 'murvane-rnnoise-'));
  try {
    const { speech, noise, noisy } = makeInput(dir);
    const module = await loadRnnoiseModule();
    const denoiser = new RnnoiseDenoiser(module);
    // Warm the WebAssembly up, as a session's first seconds would.
    for (let i = 0; i < 200; i += 1) denoiser.processFrame(noisy.slice(0, FRAME_SIZE));
    const seconds = speech.length / SAMPLE_RATE;
    console.log(`input: ${seconds.toFixed(1)} s of espeak-ng speech + pink noise, 48 kHz mono`);
    console.log(
      `machine: ${cpus().length} cores, load average ${loadavg()[0]?.toFixed(1)} (timings and raw frames depend on it)`,
    );

    // Quality and cost: every frame through the denoiser in order, as the main
    // thread handles the worklet's messages when none is late.
    const denoised = new Float32Array(noisy.length);
    const times: number[] = [];
    for (let offset = 0; offset + FRAME_SIZE <= noisy.length; offset += FRAME_SIZE) {
      const frame = noisy.slice(offset, offset + FRAME_SIZE);
      const started = performance.now();
      denoiser.processFrame(frame);
      times.push(performance.now() - started);
      denoised.set(frame, offset);
    }
    const lag = bestLag(speech, denoised, FRAME_SIZE * 4);
    const aligned = denoised.subarray(lag);
    const residual = new Float32Array(aligned.length);
    for (let i = 0; i < aligned.length; i += 1) residual[i] = (aligned[i] ?? 0) - (speech[i] ?? 0);
    console.log(`RNNoise delay: ${lag} samples (${((lag / SAMPLE_RATE) * 1000).toFixed(1)} ms)`);
    console.log(`SNR before: ${db(energy(speech) / energy(noise))}`);
    console.log(`SNR after:  ${db(energy(speech, 0, aligned.length) / energy(residual))}`);
    const pauses = pauseFrames(speech).filter((f) => (f + 1) * FRAME_SIZE + lag <= denoised.length);
    let before = 0;
    let after = 0;
    for (const f of pauses) {
      before += energy(noisy, f * FRAME_SIZE, (f + 1) * FRAME_SIZE);
      after += energy(denoised, f * FRAME_SIZE + lag, (f + 1) * FRAME_SIZE + lag);
    }
    console.log(
      `noise in pauses (${pauses.length} frames): reduced by ${db(before / Math.max(after, 1e-12))}`,
    );
    const sorted = [...times].sort((a, b) => a - b);
    console.log(
      `time per 10 ms frame: p50 ${percentile(sorted, 50).toFixed(3)} ms, p99 ${percentile(sorted, 99).toFixed(3)} ms (${sorted.length} frames)`,
    );

    // Timeliness: the frame scheduler paced in real time against this thread.
    const idle = await runPipeline(noisy, denoiser, null);
    const frames = Math.floor(noisy.length / FRAME_SIZE);
    console.log(`raw frames at idle: ${idle.rawFrames} of ${frames}`);

    const load = {
      blockMs: Number(process.env.BENCH_BLOCK_MS ?? 50),
      everyMs: Number(process.env.BENCH_BLOCK_EVERY_MS ?? 250),
    };
    const loaded = await runPipeline(noisy, denoiser, load);
    console.log(
      `raw frames under load (main thread blocked ${load.blockMs} ms every ${load.everyMs} ms): ${loaded.rawFrames} of ${frames}`,
    );
    denoiser.destroy();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
