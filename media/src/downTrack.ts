import { VideoQuality } from '@livekit/protocol';
import type { RTCRtpSender, RTCRtpTransceiver, RtpPacket } from 'werift';
import type { PublishedTrack } from './publishedTrack';
import { isVp8KeyframeStart } from './vp8';

/** What a sender last put on the wire, so the next source continues from it. */
interface OutgoingState {
  seq: number;
  timestamp: number;
  at: number;
}

// Kept per sender: a media section may carry several tracks one after another.
const outgoing = new WeakMap<RTCRtpSender, OutgoingState>();

/**
 * One subscriber's copy of a published track: picks the simulcast layer,
 * switches layers on key frames and rewrites packets onto its own sender.
 */
export class DownTrack {
  maxQuality: VideoQuality = VideoQuality.HIGH;
  disabled = false;
  private currentRid: string | null = null;
  private rebase = true;
  private seqOffset = 0;
  private timestampOffset = 0;
  private detached = false;
  private readonly unsubscribePli: () => void;

  constructor(
    readonly source: PublishedTrack,
    readonly transceiver: RTCRtpTransceiver,
  ) {
    source.subscribers.add(this);
    const { unSubscribe } = transceiver.sender.onPictureLossIndication.subscribe(() => {
      if (this.currentRid !== null) this.source.requestKeyframe(this.currentRid, Date.now());
    });
    this.unsubscribePli = unSubscribe;
  }

  get mid(): string | null {
    return this.transceiver.mid;
  }

  onPacket(rid: string, rtp: RtpPacket, now: number): void {
    if (this.detached || this.disabled) return;
    if (!this.source.isVideo) {
      this.forward(rtp);
      return;
    }
    const target = this.source.pickLayer(this.maxQuality, now);
    if (target !== null && target !== this.currentRid) {
      if (rid === target && isVp8KeyframeStart(rtp.payload)) {
        this.currentRid = target;
        this.rebase = true;
      } else {
        this.source.requestKeyframe(target, now);
      }
    }
    if (rid === this.currentRid) this.forward(rtp);
  }

  private forward(rtp: RtpPacket): void {
    const packet = rtp.clone();
    // The publisher's extension ids mean nothing on this connection; the
    // sender adds the ones negotiated here.
    packet.header.extensions = [];
    const sender = this.transceiver.sender;
    const now = Date.now();
    const last = outgoing.get(sender);
    if (this.rebase) {
      this.rebase = false;
      // Continue the subscriber's sequence and clock where the previous
      // layer or track left them, so its jitter buffer sees one stream.
      if (last) {
        const clockRate = this.source.isVideo ? 90 : 48;
        const elapsed = Math.max(1, Math.round((now - last.at) * clockRate));
        this.seqOffset = (last.seq + 1 - packet.header.sequenceNumber) & 0xffff;
        this.timestampOffset = (last.timestamp + elapsed - packet.header.timestamp) >>> 0;
      } else {
        this.seqOffset = 0;
        this.timestampOffset = 0;
      }
    }
    packet.header.sequenceNumber = (packet.header.sequenceNumber + this.seqOffset) & 0xffff;
    packet.header.timestamp = (packet.header.timestamp + this.timestampOffset) >>> 0;
    if (!last || seqNewer(packet.header.sequenceNumber, last.seq)) {
      outgoing.set(sender, {
        seq: packet.header.sequenceNumber,
        timestamp: packet.header.timestamp,
        at: now,
      });
    }
    sender.sendRtp(packet).catch(() => undefined);
  }

  /** Stops forwarding; the transceiver stays with the subscriber for reuse. */
  detach(): void {
    if (this.detached) return;
    this.detached = true;
    this.unsubscribePli();
    this.source.subscribers.delete(this);
  }
}

function seqNewer(a: number, b: number): boolean {
  const diff = (a - b) & 0xffff;
  return diff !== 0 && diff < 0x8000;
}
