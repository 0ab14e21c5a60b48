// The room client over livekit-client: the only module that imports it, so
// the library stays in the voice chunk. Each livekit object is wrapped in the
// small interface of roomClient.ts; event arguments are wrapped on the way out.
import {
  ConnectionQuality,
  createLocalAudioTrack,
  LocalParticipant,
  LocalTrack,
  Participant,
  RemoteParticipant,
  Room,
  RoomEvent as LivekitRoomEvent,
  ParticipantEvent as LivekitParticipantEvent,
  Track,
  TrackPublication as LivekitPublication,
  type AudioCaptureOptions,
  type ScreenShareCaptureOptions as LivekitScreenShareOptions,
  type TrackPublishOptions as LivekitPublishOptions,
} from 'livekit-client';
import type {
  AudioCaptureConstraints,
  ConnectionQualityValue,
  LocalRoomParticipant,
  LocalRoomTrack,
  LocalTrackPublication,
  ParticipantEvent,
  RemoteRoomParticipant,
  RoomClient,
  RoomEvent,
  RoomOptions,
  RoomParticipant,
  RoomTrack,
  ScreenShareCaptureOptions,
  TrackPublication,
  TrackPublishOptions,
  TrackSource,
} from './roomClient';

const ROOM_EVENTS: Record<RoomEvent, LivekitRoomEvent> = {
  ParticipantConnected: LivekitRoomEvent.ParticipantConnected,
  ParticipantDisconnected: LivekitRoomEvent.ParticipantDisconnected,
  ActiveSpeakersChanged: LivekitRoomEvent.ActiveSpeakersChanged,
  TrackMuted: LivekitRoomEvent.TrackMuted,
  TrackUnmuted: LivekitRoomEvent.TrackUnmuted,
  LocalTrackPublished: LivekitRoomEvent.LocalTrackPublished,
  LocalTrackUnpublished: LivekitRoomEvent.LocalTrackUnpublished,
  TrackPublished: LivekitRoomEvent.TrackPublished,
  TrackUnpublished: LivekitRoomEvent.TrackUnpublished,
  TrackSubscribed: LivekitRoomEvent.TrackSubscribed,
  TrackUnsubscribed: LivekitRoomEvent.TrackUnsubscribed,
  ConnectionQualityChanged: LivekitRoomEvent.ConnectionQualityChanged,
  Disconnected: LivekitRoomEvent.Disconnected,
};

const PARTICIPANT_EVENTS: Record<ParticipantEvent, LivekitParticipantEvent> = {
  IsSpeakingChanged: LivekitParticipantEvent.IsSpeakingChanged,
  TrackMuted: LivekitParticipantEvent.TrackMuted,
  TrackUnmuted: LivekitParticipantEvent.TrackUnmuted,
};

const SOURCES: Record<TrackSource, Track.Source> = {
  microphone: Track.Source.Microphone,
  screen_share: Track.Source.ScreenShare,
  screen_share_audio: Track.Source.ScreenShareAudio,
  camera: Track.Source.Camera,
};

function toSource(source: Track.Source): TrackSource {
  switch (source) {
    case Track.Source.ScreenShare:
      return 'screen_share';
    case Track.Source.ScreenShareAudio:
      return 'screen_share_audio';
    case Track.Source.Camera:
      return 'camera';
    default:
      return 'microphone';
  }
}

function toQuality(quality: ConnectionQuality | string): ConnectionQualityValue {
  switch (quality) {
    case ConnectionQuality.Excellent:
      return 'excellent';
    case ConnectionQuality.Good:
      return 'good';
    case ConnectionQuality.Poor:
      return 'poor';
    case ConnectionQuality.Lost:
      return 'lost';
    default:
      return 'unknown';
  }
}

const UNDERLYING = Symbol('livekit');

interface Wrapped<T> {
  [UNDERLYING]: T;
}

function wrapTrack(track: Track): RoomTrack | LocalRoomTrack {
  const base = {
    [UNDERLYING]: track,
    kind: track.kind === Track.Kind.Video ? ('video' as const) : ('audio' as const),
    get mediaStreamTrack() {
      return track.mediaStreamTrack;
    },
    attach: (element: HTMLMediaElement) => track.attach(element),
    detach: (element?: HTMLMediaElement) => {
      if (element) track.detach(element);
      else track.detach();
    },
  };
  if (track instanceof LocalTrack) {
    return {
      ...base,
      get mediaStreamTrack() {
        return track.mediaStreamTrack;
      },
      stop: () => track.stop(),
      replaceTrack: async (replacement: MediaStreamTrack) => {
        await track.replaceTrack(replacement, true);
      },
    };
  }
  return base;
}

function wrapPublication(publication: LivekitPublication): TrackPublication {
  return {
    kind: publication.kind === Track.Kind.Video ? 'video' : 'audio',
    source: toSource(publication.source),
    track: publication.track ? wrapTrack(publication.track) : undefined,
    isMuted: publication.isMuted,
  };
}

/** livekit's emitters, without their per-event listener types. */
interface Emitter {
  on(event: string, listener: (...args: unknown[]) => void): void;
  off(event: string, listener: (...args: unknown[]) => void): void;
}

function participantListeners() {
  const map = new Map<(...args: unknown[]) => void, (...args: unknown[]) => void>();
  return map;
}

function wrapParticipantBase(participant: Participant): RoomParticipant {
  const listeners = participantListeners();
  return {
    [UNDERLYING]: participant,
    get identity() {
      return participant.identity;
    },
    get name() {
      return participant.name;
    },
    get isMicrophoneEnabled() {
      return participant.isMicrophoneEnabled;
    },
    get isSpeaking() {
      return participant.isSpeaking;
    },
    get connectionQuality() {
      return toQuality(participant.connectionQuality);
    },
    getTrackPublication: (source: TrackSource) => {
      const publication = participant.getTrackPublication(SOURCES[source]);
      return publication ? wrapPublication(publication) : undefined;
    },
    on: (event: ParticipantEvent, listener: (...args: unknown[]) => void) => {
      const wrapped = (...args: unknown[]) => listener(...args.map(convertArg));
      listeners.set(listener, wrapped);
      (participant as unknown as Emitter).on(PARTICIPANT_EVENTS[event], wrapped);
    },
    off: (event: ParticipantEvent, listener: (...args: unknown[]) => void) => {
      const wrapped = listeners.get(listener);
      if (wrapped) (participant as unknown as Emitter).off(PARTICIPANT_EVENTS[event], wrapped);
    },
  } as RoomParticipant & Wrapped<Participant>;
}

const remoteWrappers = new WeakMap<RemoteParticipant, RemoteRoomParticipant>();

function wrapRemote(participant: RemoteParticipant): RemoteRoomParticipant {
  const held = remoteWrappers.get(participant);
  if (held) return held;
  const base = wrapParticipantBase(participant);
  const wrapper = Object.assign(base, {
    audioTrackPublications: new Map<string, TrackPublication>() as ReadonlyMap<
      string,
      TrackPublication
    >,
    setVolume: (volume: number, source: 'microphone' | 'screen_share_audio' = 'microphone') =>
      participant.setVolume(
        volume,
        source === 'microphone' ? Track.Source.Microphone : Track.Source.ScreenShareAudio,
      ),
  });
  // Read live from the participant on every access.
  Object.defineProperty(wrapper, 'audioTrackPublications', {
    get() {
      const map = new Map<string, TrackPublication>();
      participant.audioTrackPublications.forEach((publication, sid) =>
        map.set(sid, wrapPublication(publication)),
      );
      return map;
    },
  });
  remoteWrappers.set(participant, wrapper);
  return wrapper;
}

function unwrapTrack(track: LocalRoomTrack | MediaStreamTrack): LocalTrack | MediaStreamTrack {
  if (track instanceof MediaStreamTrack) return track;
  return (track as unknown as Wrapped<LocalTrack>)[UNDERLYING];
}

function publishOptions(options?: TrackPublishOptions): LivekitPublishOptions | undefined {
  if (!options) return undefined;
  const { source, ...rest } = options;
  return { ...rest, ...(source ? { source: SOURCES[source] } : {}) };
}

function wrapLocal(participant: LocalParticipant): LocalRoomParticipant {
  const base = wrapParticipantBase(participant);
  const local = {
    createAudioTrack: async (constraints: AudioCaptureConstraints) =>
      wrapTrack(await createLocalAudioTrack(constraints as AudioCaptureOptions)) as LocalRoomTrack,
    publishTrack: async (track: LocalRoomTrack | MediaStreamTrack, options?: TrackPublishOptions) =>
      wrapPublication(
        await participant.publishTrack(unwrapTrack(track), publishOptions(options)),
      ) as LocalTrackPublication,
    unpublishTrack: async (track: LocalRoomTrack | MediaStreamTrack) => {
      await participant.unpublishTrack(unwrapTrack(track), true);
    },
    setMicrophoneEnabled: async (enabled: boolean) => {
      await participant.setMicrophoneEnabled(enabled);
    },
    setScreenShareEnabled: async (
      enabled: boolean,
      capture?: ScreenShareCaptureOptions,
      publish?: TrackPublishOptions,
    ) => {
      await participant.setScreenShareEnabled(
        enabled,
        capture as LivekitScreenShareOptions | undefined,
        publishOptions(publish),
      );
    },
    setCameraEnabled: async (enabled: boolean) => {
      await participant.setCameraEnabled(enabled);
    },
  };
  Object.assign(base, local);
  Object.defineProperty(base, 'isScreenShareEnabled', {
    get: () => participant.isScreenShareEnabled,
  });
  return base as LocalRoomParticipant;
}

const localWrappers = new WeakMap<LocalParticipant, LocalRoomParticipant>();

function convertArg(arg: unknown): unknown {
  if (arg instanceof LocalParticipant) {
    let held = localWrappers.get(arg);
    if (!held) {
      held = wrapLocal(arg);
      localWrappers.set(arg, held);
    }
    return held;
  }
  if (arg instanceof RemoteParticipant) return wrapRemote(arg);
  if (arg instanceof LivekitPublication) return wrapPublication(arg);
  if (arg instanceof Track) return wrapTrack(arg);
  if (Array.isArray(arg)) return arg.map(convertArg);
  if (
    typeof arg === 'string' &&
    Object.values(ConnectionQuality).includes(arg as ConnectionQuality)
  ) {
    return toQuality(arg);
  }
  return arg;
}

export function createLivekitRoom(options: RoomOptions): RoomClient {
  const room = new Room({ dynacast: options.dynacast, webAudioMix: options.webAudioMix });
  const listeners = new Map<(...args: unknown[]) => void, (...args: unknown[]) => void>();
  const local = convertArg(room.localParticipant) as LocalRoomParticipant;
  return {
    localParticipant: local,
    get remoteParticipants() {
      const map = new Map<string, RemoteRoomParticipant>();
      room.remoteParticipants.forEach((participant, identity) =>
        map.set(identity, wrapRemote(participant)),
      );
      return map;
    },
    connect: (url, token) => room.connect(url, token),
    disconnect: () => room.disconnect(),
    on: (event, listener) => {
      const wrapped = (...args: unknown[]) => listener(...args.map(convertArg));
      listeners.set(listener, wrapped);
      room.on(ROOM_EVENTS[event], wrapped);
    },
    off: (event, listener) => {
      const wrapped = listeners.get(listener);
      if (wrapped) room.off(ROOM_EVENTS[event], wrapped);
    },
  };
}
