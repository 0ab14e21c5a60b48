import { VideoQuality } from '@livekit/protocol';
import type { RTCRtpTransceiver, RtpPacket } from 'werift';
import type { PublishedTrack } from './publishedTrack';
import { isVp8KeyframeStart } from './vp8';

/**
 * One subscriber's copy of a published track: picks the simulcast layer,
 * switches layers on key frames and rewrites packets onto its own sender.
 */
export class DownTrack {
  maxQuality: VideoQuality = VideoQuality.HIGH;
  disabled = false;
  private currentRid: string | null = null;
  private rebase = true;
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
    if (this.rebase) {
      sender.replaceRTP(packet.header, true);
      this.rebase = false;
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
