// A scripted media room for the voice service's tests: participants,
// publications and events are driven by the test; every call the service
// makes is recorded.
import type {
  ConnectionQualityValue,
  LocalRoomParticipant,
  LocalRoomTrack,
  LocalTrackPublication,
  RemoteRoomParticipant,
  RoomClient,
  RoomEvent,
  RoomTrack,
  TrackPublication,
  TrackSource,
} from './roomClient';

type Listener = (...args: unknown[]) => void;

class Emitter<E extends string> {
  private readonly listeners = new Map<E, Set<Listener>>();
  on(event: E, listener: Listener): void {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)?.add(listener);
  }
  off(event: E, listener: Listener): void {
    this.listeners.get(event)?.delete(listener);
  }
  emit(event: E, ...args: unknown[]): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(...args);
  }
}

export class FakeMediaTrack {
  readyState: 'live' | 'ended' = 'live';
  enabled = true;
  constructor(readonly label: string) {}
  stop(): void {
    this.readyState = 'ended';
  }
  getSettings(): Record<string, unknown> {
    return {};
  }
}

export function fakeMedia(label: string): MediaStreamTrack {
  return new FakeMediaTrack(label) as unknown as MediaStreamTrack;
}

export class FakeTrack implements LocalRoomTrack {
  readonly attached = new Set<HTMLMediaElement>();
  constructor(
    public mediaStreamTrack: MediaStreamTrack,
    readonly kind: 'audio' | 'video' = 'audio',
  ) {}
  attach(element: HTMLMediaElement): HTMLMediaElement {
    this.attached.add(element);
    return element;
  }
  detach(element?: HTMLMediaElement): void {
    if (element) this.attached.delete(element);
    else this.attached.clear();
  }
  stop(): void {
    this.mediaStreamTrack.stop();
  }
  async replaceTrack(track: MediaStreamTrack): Promise<void> {
    this.mediaStreamTrack = track;
  }
}

export class FakePublication implements TrackPublication {
  isMuted = false;
  constructor(
    readonly source: TrackSource,
    public track: FakeTrack | undefined,
    readonly kind: 'audio' | 'video' = source === 'screen_share' || source === 'camera'
      ? 'video'
      : 'audio',
  ) {}
}

class FakeParticipantBase extends Emitter<string> {
  readonly publications = new Map<TrackSource, FakePublication>();
  isSpeaking = false;
  connectionQuality: ConnectionQualityValue = 'unknown';
  constructor(
    readonly identity: string,
    readonly name: string | undefined,
  ) {
    super();
  }
  get isMicrophoneEnabled(): boolean {
    const mic = this.publications.get('microphone');
    return !!mic && !mic.isMuted;
  }
  getTrackPublication(source: TrackSource): FakePublication | undefined {
    return this.publications.get(source);
  }
}

export class FakeRemoteParticipant extends FakeParticipantBase implements RemoteRoomParticipant {
  readonly volumes: Partial<Record<'microphone' | 'screen_share_audio', number>> = {};
  get audioTrackPublications(): ReadonlyMap<string, TrackPublication> {
    const map = new Map<string, TrackPublication>();
    for (const [source, publication] of this.publications) {
      if (publication.kind === 'audio') map.set(source, publication);
    }
    return map;
  }
  setVolume(volume: number, source: 'microphone' | 'screen_share_audio' = 'microphone'): void {
    this.volumes[source] = volume;
  }
  /** Adds a microphone publication with a subscribed track. */
  withMicrophone(muted = false): this {
    const publication = new FakePublication(
      'microphone',
      new FakeTrack(fakeMedia(`${this.identity}-mic`)),
    );
    publication.isMuted = muted;
    this.publications.set('microphone', publication);
    return this;
  }
}

export class FakeLocalParticipant extends FakeParticipantBase implements LocalRoomParticipant {
  readonly calls: string[] = [];
  micEnabled: boolean | null = null;
  failCapture = 0;
  isScreenShareEnabled = false;
  failScreenShare: Error | null = null;
  async createAudioTrack(): Promise<LocalRoomTrack> {
    this.calls.push('createAudioTrack');
    if (this.failCapture > 0) {
      this.failCapture -= 1;
      throw new Error('NotReadableError');
    }
    return new FakeTrack(fakeMedia('raw'));
  }
  async publishTrack(track: LocalRoomTrack | MediaStreamTrack): Promise<LocalTrackPublication> {
    this.calls.push('publishTrack');
    const media = 'mediaStreamTrack' in track ? track.mediaStreamTrack : track;
    const publication = new FakePublication('microphone', new FakeTrack(media));
    this.publications.set('microphone', publication);
    this.micEnabled = true;
    return publication as LocalTrackPublication;
  }
  async unpublishTrack(): Promise<void> {
    this.calls.push('unpublishTrack');
    this.publications.delete('microphone');
  }
  async setMicrophoneEnabled(enabled: boolean): Promise<void> {
    this.calls.push(`setMicrophoneEnabled:${enabled}`);
    this.micEnabled = enabled;
    const mic = this.publications.get('microphone');
    if (mic) mic.isMuted = !enabled;
  }
  async setScreenShareEnabled(
    enabled: boolean,
    capture?: unknown,
    publish?: unknown,
  ): Promise<void> {
    this.calls.push(`setScreenShareEnabled:${enabled}:${JSON.stringify([capture, publish])}`);
    if (enabled && this.failScreenShare) throw this.failScreenShare;
    this.isScreenShareEnabled = enabled;
    if (enabled) {
      this.publications.set(
        'screen_share',
        new FakePublication('screen_share', new FakeTrack(fakeMedia('screen'), 'video')),
      );
    } else {
      this.publications.delete('screen_share');
    }
  }
  async setCameraEnabled(enabled: boolean): Promise<void> {
    this.calls.push(`setCameraEnabled:${enabled}`);
    if (enabled) {
      this.publications.set(
        'camera',
        new FakePublication('camera', new FakeTrack(fakeMedia('camera'), 'video')),
      );
    } else {
      // As livekit does: the camera stays published, muted.
      const camera = this.publications.get('camera');
      if (camera) camera.isMuted = true;
    }
  }
}

export class FakeRoom extends Emitter<RoomEvent> implements RoomClient {
  readonly localParticipant: FakeLocalParticipant;
  readonly remoteParticipants = new Map<string, FakeRemoteParticipant>();
  connectError: Error | null = null;
  connected: { url: string; token: string } | null = null;
  disconnected = false;
  constructor(identity: string, name: string) {
    super();
    this.localParticipant = new FakeLocalParticipant(identity, name);
  }
  async connect(url: string, token: string): Promise<void> {
    if (this.connectError) throw this.connectError;
    this.connected = { url, token };
  }
  async disconnect(): Promise<void> {
    this.disconnected = true;
  }
  /** A participant joins after the session began. */
  join(participant: FakeRemoteParticipant): void {
    this.remoteParticipants.set(participant.identity, participant);
    this.emit('ParticipantConnected', participant);
    const mic = participant.getTrackPublication('microphone');
    if (mic?.track) this.emit('TrackSubscribed', mic.track, mic, participant);
  }
  leave(identity: string): void {
    const participant = this.remoteParticipants.get(identity);
    this.remoteParticipants.delete(identity);
    this.emit('ParticipantDisconnected', participant);
  }
}

export type { RoomTrack };
