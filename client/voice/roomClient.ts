// What the voice service, the microphone pipeline and screen share and camera
// need from a media room. The production implementation wraps livekit-client;
// tests drive a fake room through the same interface.

export type TrackKind = 'audio' | 'video';
export type TrackSource = 'microphone' | 'screen_share' | 'screen_share_audio' | 'camera';
export type ConnectionQualityValue = 'excellent' | 'good' | 'poor' | 'lost' | 'unknown';

export interface RoomOptions {
  /** Adaptive stream forwarding. */
  dynacast: boolean;
  /** Mix remote audio through one shared audio context. */
  webAudioMix: boolean | { audioContext: AudioContext };
}

export interface RoomTrack {
  readonly kind: TrackKind;
  readonly mediaStreamTrack: MediaStreamTrack;
  attach(element: HTMLMediaElement): HTMLMediaElement;
  detach(element?: HTMLMediaElement): void;
}

export interface LocalRoomTrack extends RoomTrack {
  stop(): void;
  /** Swaps the media track under the publication (the publication stays). */
  replaceTrack(track: MediaStreamTrack): Promise<void>;
}

export interface TrackPublication {
  readonly kind: TrackKind;
  readonly source: TrackSource;
  readonly track: RoomTrack | undefined;
  readonly isMuted: boolean;
}

export interface LocalTrackPublication extends TrackPublication {
  readonly track: LocalRoomTrack | undefined;
}

export interface AudioCaptureConstraints {
  deviceId?: string;
  echoCancellation?: boolean;
  noiseSuppression?: boolean;
  autoGainControl?: boolean;
  channelCount?: number;
  sampleRate?: number;
  voiceIsolation?: boolean;
}

export interface TrackPublishOptions {
  name?: string;
  source?: TrackSource;
  dtx?: boolean;
  stopMicTrackOnMute?: boolean;
  red?: boolean;
  audioBitrate?: number;
  videoEncoding?: { maxBitrate: number; maxFramerate?: number };
  screenShareEncoding?: { maxBitrate: number; maxFramerate?: number };
  simulcast?: boolean;
}

export interface ScreenShareCaptureOptions {
  audio?: boolean;
  resolution?: { width: number; height: number; frameRate?: number };
  contentHint?: 'detail' | 'motion' | 'text' | '';
  selfBrowserSurface?: 'include' | 'exclude';
  surfaceSwitching?: 'include' | 'exclude';
  systemAudio?: 'include' | 'exclude';
  video?: boolean;
}

export type ParticipantEvent = 'IsSpeakingChanged' | 'TrackMuted' | 'TrackUnmuted';

export interface RoomParticipant {
  readonly identity: string;
  readonly name: string | undefined;
  readonly isMicrophoneEnabled: boolean;
  readonly isSpeaking: boolean;
  readonly connectionQuality: ConnectionQualityValue;
  getTrackPublication(source: TrackSource): TrackPublication | undefined;
  on(event: ParticipantEvent, listener: (...args: unknown[]) => void): void;
  off(event: ParticipantEvent, listener: (...args: unknown[]) => void): void;
}

export interface RemoteRoomParticipant extends RoomParticipant {
  readonly audioTrackPublications: ReadonlyMap<string, TrackPublication>;
  /** Playback volume 0..1 (or above for boost) of one source's audio. */
  setVolume(volume: number, source?: 'microphone' | 'screen_share_audio'): void;
}

export interface LocalRoomParticipant extends RoomParticipant {
  getTrackPublication(source: TrackSource): LocalTrackPublication | undefined;
  createAudioTrack(constraints: AudioCaptureConstraints): Promise<LocalRoomTrack>;
  publishTrack(
    track: LocalRoomTrack | MediaStreamTrack,
    options?: TrackPublishOptions,
  ): Promise<LocalTrackPublication>;
  /** Unpublishes the track and stops it. */
  unpublishTrack(track: LocalRoomTrack | MediaStreamTrack): Promise<void>;
  setMicrophoneEnabled(enabled: boolean): Promise<void>;
  setScreenShareEnabled(
    enabled: boolean,
    capture?: ScreenShareCaptureOptions,
    publish?: TrackPublishOptions,
  ): Promise<void>;
  setCameraEnabled(enabled: boolean): Promise<void>;
  readonly isScreenShareEnabled: boolean;
}

export type RoomEvent =
  | 'ParticipantConnected'
  | 'ParticipantDisconnected'
  | 'ActiveSpeakersChanged'
  | 'TrackMuted'
  | 'TrackUnmuted'
  | 'LocalTrackPublished'
  | 'LocalTrackUnpublished'
  | 'TrackPublished'
  | 'TrackUnpublished'
  | 'TrackSubscribed'
  | 'TrackUnsubscribed'
  | 'ConnectionQualityChanged'
  | 'Disconnected';

/**
 * One media room per voice session. `connect` either resolves with the room
 * ready for publishing or rejects; transient media losses are repaired by the
 * implementation, and only `Disconnected` ends a session. A remote
 * participant's identity is the service's user id.
 */
export interface RoomClient {
  readonly localParticipant: LocalRoomParticipant;
  readonly remoteParticipants: ReadonlyMap<string, RemoteRoomParticipant>;
  connect(url: string, token: string): Promise<void>;
  disconnect(): Promise<void>;
  on(event: RoomEvent, listener: (...args: unknown[]) => void): void;
  off(event: RoomEvent, listener: (...args: unknown[]) => void): void;
}

export type RoomClientFactory = (options: RoomOptions) => RoomClient;
