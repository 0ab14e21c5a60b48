import { TrackInfo, TrackType, VideoQuality } from '@livekit/protocol';
import type { MediaStreamTrack, RTCRtpTransceiver, RtpPacket } from 'werift';
import type { DownTrack } from './downTrack';

const AUDIO_LEVEL_URI = 'urn:ietf:params:rtp-hdrext:ssrc-audio-level';
const LAYER_IDLE_MS = 1500;
const KEYFRAME_REQUEST_GAP_MS = 300;

interface Layer {
  rid: string;
  quality: VideoQuality;
  /** Taken from packets: simulcast layers carry no SSRC in the offer. */
  ssrc: number | null;
  lastPacketAt: number;
  lastKeyframeRequestAt: number;
}

/** The quality a simulcast rid stands for (`q`, `h`, `f` from the client). */
function qualityOfRid(rid: string, info: TrackInfo): VideoQuality {
  const layer = info.layers.find((l) => l.rid === rid);
  if (layer) return layer.quality;
  if (rid === 'q') return VideoQuality.LOW;
  if (rid === 'h') return VideoQuality.MEDIUM;
  return VideoQuality.HIGH;
}

/** One track a participant publishes, fanned out to its subscribers. */
export class PublishedTrack {
  readonly layers = new Map<string, Layer>();
  readonly subscribers = new Set<DownTrack>();
  private readonly hooked = new Set<MediaStreamTrack>();

  constructor(
    readonly info: TrackInfo,
    readonly publisherSid: string,
    readonly transceiver: RTCRtpTransceiver,
    private readonly onAudioLevel: (level: number) => void,
  ) {
    for (const track of transceiver.receiver.tracks) this.hook(track);
    transceiver.onTrack.subscribe((track) => this.hook(track));
  }

  get sid(): string {
    return this.info.sid;
  }

  get isVideo(): boolean {
    return this.info.type === TrackType.VIDEO;
  }

  get muted(): boolean {
    return this.info.muted;
  }

  private hook(track: MediaStreamTrack): void {
    if (this.hooked.has(track)) return;
    this.hooked.add(track);
    const rid = track.rid ?? '';
    track.onReceiveRtp.subscribe((rtp, extensions) => {
      const now = Date.now();
      let layer = this.layers.get(rid);
      if (!layer) {
        layer = {
          rid,
          quality: qualityOfRid(rid, this.info),
          ssrc: null,
          lastPacketAt: 0,
          lastKeyframeRequestAt: 0,
        };
        this.layers.set(rid, layer);
      }
      layer.ssrc = rtp.header.ssrc;
      layer.lastPacketAt = now;
      if (this.info.muted) return;
      if (!this.isVideo && extensions) {
        const level = (extensions as Record<string, unknown>)[AUDIO_LEVEL_URI] as
          { level?: number } | undefined;
        if (level && typeof level.level === 'number') this.onAudioLevel(level.level);
      }
      for (const sub of this.subscribers) sub.onPacket(rid, rtp, now);
    });
  }

  /** The best receiving layer not above `max`, else the lowest receiving one. */
  pickLayer(max: VideoQuality, now: number): string | null {
    let best: Layer | null = null;
    let lowest: Layer | null = null;
    for (const layer of this.layers.values()) {
      if (now - layer.lastPacketAt > LAYER_IDLE_MS) continue;
      if (!lowest || layer.quality < lowest.quality) lowest = layer;
      if (layer.quality <= max && (!best || layer.quality > best.quality)) best = layer;
    }
    return (best ?? lowest)?.rid ?? null;
  }

  requestKeyframe(rid: string, now: number): void {
    const layer = this.layers.get(rid);
    if (
      !layer ||
      layer.ssrc === null ||
      now - layer.lastKeyframeRequestAt < KEYFRAME_REQUEST_GAP_MS
    )
      return;
    layer.lastKeyframeRequestAt = now;
    this.transceiver.receiver.sendRtcpPLI(layer.ssrc).catch(() => undefined);
  }

  close(): void {
    for (const sub of [...this.subscribers]) sub.detach();
    this.subscribers.clear();
  }
}

export type { RtpPacket };
