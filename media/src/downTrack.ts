import { VideoQuality } from '@livekit/protocol';
import type { RTCRtpSender, RTCRtpTransceiver, RtpPacket } from 'werift';
import type { PublishedTrack } from './publishedTrack';
import { findVp8Indices, isVp8KeyframeStart } from './vp8';

/** What a sender last put on the wire, so the next source continues from it. */
interface OutgoingState {
  seq: number;
  timestamp: number;
  at: number;
  pictureId: number | null;
  tl0: number | null;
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
  private pictureIdOffset = 0;
  private tl0Offset = 0;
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
    const vp8 = this.source.isVideo ? findVp8Indices(packet.payload) : null;
    const inPictureId =
      vp8?.pictureIdOffset != null
        ? packet.payload.readUInt16BE(vp8.pictureIdOffset) & 0x7fff
        : null;
    const inTl0 = vp8?.tl0Offset != null ? packet.payload[vp8.tl0Offset] : null;
    if (this.rebase) {
      this.rebase = false;
      // Continue the subscriber's sequence, clock and VP8 picture numbering
      // where the previous layer or track left them, so its jitter buffer
      // and decoder see one stream.
      if (last) {
        const clockRate = this.source.isVideo ? 90 : 48;
        const elapsed = Math.max(1, Math.round((now - last.at) * clockRate));
        this.seqOffset = (last.seq + 1 - packet.header.sequenceNumber) & 0xffff;
        this.timestampOffset = (last.timestamp + elapsed - packet.header.timestamp) >>> 0;
        this.pictureIdOffset =
          last.pictureId !== null && inPictureId !== null
            ? (last.pictureId + 1 - inPictureId) & 0x7fff
            : 0;
        this.tl0Offset = last.tl0 !== null && inTl0 !== null ? (last.tl0 + 1 - inTl0) & 0xff : 0;
      } else {
        this.seqOffset = 0;
        this.timestampOffset = 0;
        this.pictureIdOffset = 0;
        this.tl0Offset = 0;
      }
    }
    packet.header.sequenceNumber = (packet.header.sequenceNumber + this.seqOffset) & 0xffff;
    packet.header.timestamp = (packet.header.timestamp + this.timestampOffset) >>> 0;
    let pictureId: number | null = null;
    let tl0: number | null = null;
    if (vp8 && (inPictureId !== null || inTl0 !== null)) {
      // The payload is shared with other subscribers' copies: rewrite a copy.
      packet.payload = Buffer.from(packet.payload);
      if (inPictureId !== null) {
        pictureId = (inPictureId + this.pictureIdOffset) & 0x7fff;
        packet.payload.writeUInt16BE(0x8000 | pictureId, vp8.pictureIdOffset!);
      }
      if (inTl0 !== null) {
        tl0 = (inTl0 + this.tl0Offset) & 0xff;
        packet.payload[vp8.tl0Offset!] = tl0;
      }
    }
    if (!last || seqNewer(packet.header.sequenceNumber, last.seq)) {
      outgoing.set(sender, {
        seq: packet.header.sequenceNumber,
        timestamp: packet.header.timestamp,
        at: now,
        pictureId: pictureId ?? last?.pictureId ?? null,
        tl0: tl0 ?? last?.tl0 ?? null,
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
