// Runs in Chromium: a bare room client over livekit-client that the tests
// drive through `window.media`.
import { Room, RoomEvent, Track, VideoQuality, type RemoteTrack } from 'livekit-client';

interface Heard {
  identity: string;
  analyser: AnalyserNode;
  context: AudioContext;
}

const heard: Heard[] = [];
const speakerLog: string[][] = [];
const videos: { identity: string; element: HTMLVideoElement }[] = [];
let room: Room | null = null;

function listen(track: RemoteTrack, identity: string): void {
  if (track.kind === Track.Kind.Audio) {
    // Chromium only feeds remote WebRTC audio into Web Audio while an element plays it.
    const element = track.attach();
    document.body.appendChild(element);
    const context = new AudioContext();
    const source = context.createMediaStreamSource(new MediaStream([track.mediaStreamTrack]));
    const analyser = context.createAnalyser();
    analyser.fftSize = 8192;
    source.connect(analyser);
    heard.push({ identity, analyser, context });
  } else if (track.kind === Track.Kind.Video) {
    const element = track.attach() as HTMLVideoElement;
    element.muted = true;
    document.body.appendChild(element);
    videos.push({ identity, element });
  }
}

const media = {
  async join(url: string, token: string): Promise<{ sid: string; ms: number }> {
    const started = performance.now();
    // As the voice client creates it: dynacast on.
    room = new Room({ adaptiveStream: false, dynacast: true });
    room.on(RoomEvent.TrackSubscribed, (track, _pub, participant) =>
      listen(track, participant.identity),
    );
    room.on(RoomEvent.ActiveSpeakersChanged, (speakers) =>
      speakerLog.push(speakers.map((s) => s.identity)),
    );
    await room.connect(url, token);
    return { sid: room.localParticipant.sid, ms: performance.now() - started };
  },
  async publishMicrophone(): Promise<string | null> {
    const pub = await room!.localParticipant.setMicrophoneEnabled(true);
    return pub?.trackSid ?? null;
  },
  async publishCamera(): Promise<string | null> {
    const pub = await room!.localParticipant.setCameraEnabled(
      true,
      { resolution: { width: 640, height: 480, frameRate: 15 } },
      { simulcast: true },
    );
    return pub?.trackSid ?? null;
  },
  async unpublishCamera(): Promise<void> {
    const pub = room!.localParticipant.getTrackPublication(Track.Source.Camera);
    if (pub?.track) await room!.localParticipant.unpublishTrack(pub.track);
  },
  remoteTrackCount(identity: string): number {
    const p = [...room!.remoteParticipants.values()].find((x) => x.identity === identity);
    return p ? p.trackPublications.size : -1;
  },
  /** Asks the server for `identity`'s low or high camera layer. */
  setCameraQuality(identity: string, low: boolean): void {
    const p = [...room!.remoteParticipants.values()].find((x) => x.identity === identity);
    p?.getTrackPublication(Track.Source.Camera)?.setVideoQuality(
      low ? VideoQuality.LOW : VideoQuality.HIGH,
    );
  },
  async setMicrophoneMuted(muted: boolean): Promise<void> {
    const pub = room!.localParticipant.getTrackPublication(Track.Source.Microphone);
    if (muted) await pub!.mute();
    else await pub!.unmute();
  },
  /** Loudness (dB) at `hz` and the loudest frequency of what `identity` sends. */
  spectrum(identity: string, hz: number): { db: number; peakHz: number } | null {
    const h = heard.find((x) => x.identity === identity);
    if (!h) return null;
    const bins = new Float32Array(h.analyser.frequencyBinCount);
    h.analyser.getFloatFrequencyData(bins);
    const binHz = h.context.sampleRate / h.analyser.fftSize;
    let peak = 0;
    for (let i = 1; i < bins.length; i++) if (bins[i] > bins[peak]) peak = i;
    const at = Math.round(hz / binHz);
    const db = Math.max(bins[at - 1], bins[at], bins[at + 1]);
    return { db, peakHz: peak * binHz };
  },
  remoteMuted(identity: string): boolean | null {
    const p = [...room!.remoteParticipants.values()].find((x) => x.identity === identity);
    const pub = p?.getTrackPublication(Track.Source.Microphone);
    return pub ? pub.isMuted : null;
  },
  /** Every speaker change seen, then the current set. */
  speakers(): string[][] {
    return [...speakerLog, room ? room.activeSpeakers.map((p) => p.identity) : []];
  },
  videoWidth(identity: string): number {
    return videos.find((v) => v.identity === identity)?.element.videoWidth ?? 0;
  },
  remoteIdentities(): string[] {
    return room ? [...room.remoteParticipants.values()].map((p) => p.identity) : [];
  },
  state(): string {
    return room?.state ?? 'none';
  },
  async leave(): Promise<void> {
    await room?.disconnect();
  },
};

export type MediaApi = typeof media;
(window as unknown as { media: MediaApi }).media = media;
