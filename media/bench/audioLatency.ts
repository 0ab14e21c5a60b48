// Prints the one-way audio latency through the media server between two
// `@livekit/rtc-node` participants: a tone burst is captured on one side and
// timed until the other side's decoded audio turns loud. This includes Opus
// encoding, the loopback network, forwarding and the receiver's jitter buffer.
// `node --import tsx media/bench/audioLatency.ts [bursts]`
import {
  AudioFrame,
  AudioSource,
  AudioStream,
  dispose,
  LocalAudioTrack,
  Room,
  RoomEvent,
  TrackKind,
  TrackPublishOptions,
  TrackSource,
  type RemoteTrack,
} from '@livekit/rtc-node';
import { startMediaServer } from '../../e2e/support/media';
import { API_KEY, API_SECRET, mintToken } from '../tests/support/harness';

const bursts = Number(process.argv[2] ?? 10);
const RATE = 48000;
const FRAME = RATE / 100;

const keepAlive = setInterval(() => undefined, 1000);
const server = await startMediaServer({ apiKey: API_KEY, apiSecret: API_SECRET });
const speaker = new Room();
const listener = new Room();
try {
  const heard = new Promise<RemoteTrack>((resolve, reject) => {
    setTimeout(() => reject(new Error('the listener never got the track')), 15000);
    listener.on(RoomEvent.TrackSubscribed, (track) => {
      if (track.kind === TrackKind.KIND_AUDIO) resolve(track);
    });
  });
  await listener.connect(server.url, await mintToken('listener', { room: 'latency' }), {
    autoSubscribe: true,
    dynacast: false,
  });
  await speaker.connect(server.url, await mintToken('speaker', { room: 'latency' }), {
    autoSubscribe: true,
    dynacast: false,
  });
  // A short queue makes capture block in real time, so the send time is known.
  const source = new AudioSource(RATE, 1, 20);
  await speaker.localParticipant!.publishTrack(
    LocalAudioTrack.createAudioTrack('burst', source),
    new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }),
  );

  let loudSince = 0;
  const waiting: { resolve: ((at: number) => void) | null } = { resolve: null };
  const track = await heard;
  void (async () => {
    const reader = new AudioStream(track, RATE, 1).getReader();
    for (;;) {
      const { value: frame, done } = await reader.read();
      if (done) return;
      let peak = 0;
      for (const s of frame.data) peak = Math.max(peak, Math.abs(s));
      if (peak > 3000 && waiting.resolve) {
        waiting.resolve(performance.now());
        waiting.resolve = null;
      }
    }
  })();

  // Capture paces itself in real time: each captured frame is 10 ms of audio.
  let n = 0;
  const frame = (loud: boolean) => {
    const data = new Int16Array(FRAME);
    for (let i = 0; i < FRAME; i++, n++)
      data[i] = loud ? Math.round(Math.sin((2 * Math.PI * 800 * n) / RATE) * 12000) : 0;
    return new AudioFrame(data, RATE, 1, FRAME);
  };
  for (let i = 0; i < 200; i++) await source.captureFrame(frame(false));
  const results: number[] = [];
  for (let b = 0; b < bursts; b++) {
    const got = new Promise<number>((resolve) => (waiting.resolve = resolve));
    loudSince = performance.now();
    for (let i = 0; i < 30; i++) await source.captureFrame(frame(true));
    const at = await Promise.race([
      got,
      new Promise<number>((r) => setTimeout(() => r(NaN), 3000)),
    ]);
    if (!Number.isNaN(at)) results.push(at - loudSince);
    for (let i = 0; i < 100; i++) await source.captureFrame(frame(false));
  }
  results.sort((x, y) => x - y);
  const pick = (q: number) => results[Math.min(results.length - 1, Math.floor(q * results.length))];
  console.log(
    `one-way audio latency over ${results.length}/${bursts} bursts: median ${pick(0.5).toFixed(0)} ms, p90 ${pick(0.9).toFixed(0)} ms`,
  );
} finally {
  await speaker.disconnect().catch(() => undefined);
  await listener.disconnect().catch(() => undefined);
  await server.stop();
  await dispose();
  clearInterval(keepAlive);
}
