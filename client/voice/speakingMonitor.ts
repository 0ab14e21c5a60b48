// A level meter on one microphone track: once per display frame the root mean
// square of the last 512 samples is compared with a threshold, and the
// participant counts as speaking for a short hold after the last loud frame.
export const SPEAKING_FFT_SIZE = 512;
export const SPEAKING_SMOOTHING = 0.72;
export const SPEAKING_RMS_THRESHOLD = 0.018;
export const SPEAKING_HOLD_MS = 180;

export interface SpeakingMonitorDeps {
  createContext: () => AudioContext;
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
  now: () => number;
}

export function browserMonitorDeps(): SpeakingMonitorDeps {
  return {
    createContext: () => new AudioContext(),
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
    now: () => performance.now(),
  };
}

export function rootMeanSquare(samples: Float32Array): number {
  let sum = 0;
  for (const sample of samples) sum += sample * sample;
  return samples.length === 0 ? 0 : Math.sqrt(sum / samples.length);
}

/**
 * Starts a monitor; `write(speaking)` gets the level verdict every frame and
 * `false` when stopped. Returns the stop.
 */
export function startSpeakingMonitor(
  track: MediaStreamTrack,
  write: (loudRecently: boolean) => void,
  deps: SpeakingMonitorDeps = browserMonitorDeps(),
): () => void {
  const context = deps.createContext();
  const source = context.createMediaStreamSource(new MediaStream([track]));
  const analyser = context.createAnalyser();
  analyser.fftSize = SPEAKING_FFT_SIZE;
  analyser.smoothingTimeConstant = SPEAKING_SMOOTHING;
  source.connect(analyser);
  const samples = new Float32Array(SPEAKING_FFT_SIZE);
  let lastLoud = Number.NEGATIVE_INFINITY;
  let handle: number | null = null;
  let stopped = false;

  const frame = () => {
    if (stopped) return;
    analyser.getFloatTimeDomainData(samples);
    const now = deps.now();
    if (rootMeanSquare(samples) > SPEAKING_RMS_THRESHOLD) lastLoud = now;
    write(now - lastLoud < SPEAKING_HOLD_MS);
    handle = deps.requestFrame(frame);
  };
  // A context created outside a user gesture may start suspended.
  void context.resume().catch(() => undefined);
  handle = deps.requestFrame(frame);

  return () => {
    if (stopped) return;
    stopped = true;
    if (handle !== null) deps.cancelFrame(handle);
    write(false);
    try {
      source.disconnect();
      analyser.disconnect();
    } catch {
      // Already disconnected.
    }
    void context.close().catch(() => undefined);
  };
}
