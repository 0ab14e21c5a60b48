import {
  AddTrackRequest,
  ConnectionQuality,
  ConnectionQualityInfo,
  ConnectionQualityUpdate,
  DisconnectReason,
  JoinResponse,
  LeaveRequest,
  LeaveRequest_Action,
  MediaSectionsRequirement,
  ParticipantInfo,
  ParticipantInfo_Kind,
  ParticipantInfo_State,
  ParticipantPermission,
  ParticipantUpdate,
  Pong,
  RequestResponse,
  RequestResponse_Reason,
  ServerInfo,
  ServerInfo_Edition,
  SessionDescription,
  SignalRequest,
  SignalResponse,
  SignalTarget,
  SpeakerInfo,
  SpeakersChanged,
  TrackInfo,
  TrackPublishedResponse,
  TrackSource,
  TrackType,
  TrickleRequest,
  UpdateSubscription,
  UpdateTrackSettings,
  VideoQuality,
} from '@livekit/protocol';
import type { RTCPeerConnection, RTCRtpTransceiver } from 'werift';
import { mayPublishSource, type JoinGrant } from './auth';
import { DownTrack } from './downTrack';
import { newSid } from './ids';
import { PublishedTrack } from './publishedTrack';
import type { Room } from './room';
import { keepInactiveSectionsOpen, parseOfferSections, type OfferedSection } from './sdp';
import type { ServerWebSocket } from './websocket';

export const SERVER_VERSION = '1.9.0';
// Below the protocol that switches clients to pre-negotiated data channels:
// the in-band ones work with every client.
export const SERVER_PROTOCOL = 16;
const PING_INTERVAL_S = 5;
export const PING_TIMEOUT_S = 15;

type SlotState = 'free' | 'used' | 'retiring';

interface Slot {
  transceiver: RTCRtpTransceiver;
  state: SlotState;
  down: DownTrack | null;
}

/** One participant's signalling session and its single peer connection. */
export class Participant {
  readonly sid = newSid('PA');
  readonly joinedAt = Date.now();
  private version = 1;
  private state = ParticipantInfo_State.JOINING;
  readonly published = new Map<string, PublishedTrack>();
  /** Accepted `addTrack` requests waiting for their media section, by client id. */
  private readonly pendingPublications = new Map<string, TrackInfo>();
  /** Media sections this participant receives on, by mid. */
  private readonly slots = new Map<string, Slot>();
  private readonly wanted = new Set<PublishedTrack>();
  private readonly unsubscribed = new Set<string>();
  private readonly subscriptionSettings = new Map<string, UpdateTrackSettings>();
  private negotiation: Promise<void> = Promise.resolve();
  private sectionsRequested = false;
  private closed = false;

  constructor(
    readonly grant: JoinGrant,
    private readonly room: Room,
    private readonly ws: ServerWebSocket,
    readonly pc: RTCPeerConnection,
    readonly autoSubscribe: boolean,
    private readonly log: (line: string) => void,
  ) {
    pc.onIceCandidate.subscribe((candidate) => {
      if (!candidate) return;
      this.send({
        case: 'trickle',
        value: new TrickleRequest({
          candidateInit: JSON.stringify(candidate.toJSON()),
          target: SignalTarget.PUBLISHER,
        }),
      });
    });
    pc.connectionStateChange.subscribe((state) => {
      if (state === 'connected' && this.state !== ParticipantInfo_State.ACTIVE) {
        this.state = ParticipantInfo_State.ACTIVE;
        this.room.announce(this);
        // Clients drop speaker events that arrive before their media connects.
        this.room.sendCurrentSpeakers(this);
      }
      if (state === 'failed' || state === 'closed')
        this.room.leave(this, DisconnectReason.STATE_MISMATCH);
    });
  }

  get identity(): string {
    return this.grant.identity;
  }

  get isClosed(): boolean {
    return this.closed;
  }

  info(): ParticipantInfo {
    const sources = this.grant.canPublishSources ?? [];
    return new ParticipantInfo({
      sid: this.sid,
      identity: this.grant.identity,
      name: this.grant.name,
      metadata: this.grant.metadata,
      state: this.closed ? ParticipantInfo_State.DISCONNECTED : this.state,
      tracks: [...this.published.values()].map((t) => t.info),
      joinedAt: BigInt(Math.floor(this.joinedAt / 1000)),
      joinedAtMs: BigInt(this.joinedAt),
      version: this.version,
      isPublisher: this.published.size > 0,
      kind: ParticipantInfo_Kind.STANDARD,
      permission: new ParticipantPermission({
        canPublish: this.grant.canPublish,
        canSubscribe: this.grant.canSubscribe,
        canPublishData: this.grant.canPublish,
        canPublishSources: sources,
      }),
    });
  }

  bumpVersion(): void {
    this.version += 1;
  }

  send(message: SignalResponse['message']): void {
    if (this.closed || !this.ws.isOpen) return;
    this.ws.send(new SignalResponse({ message }).toBinary());
  }

  sendJoin(others: ParticipantInfo[]): void {
    this.send({
      case: 'join',
      value: new JoinResponse({
        room: this.room.toProto(),
        participant: this.info(),
        otherParticipants: others,
        serverVersion: SERVER_VERSION,
        serverInfo: new ServerInfo({
          edition: ServerInfo_Edition.Standard,
          version: SERVER_VERSION,
          protocol: SERVER_PROTOCOL,
          nodeId: 'murvane-media',
        }),
        pingInterval: PING_INTERVAL_S,
        pingTimeout: PING_TIMEOUT_S,
        subscriberPrimary: false,
      }),
    });
  }

  /** Handles one decoded request; errors in it end this session only. */
  async handle(req: SignalRequest): Promise<void> {
    const msg = req.message;
    switch (msg.case) {
      case 'offer':
        await this.enqueueOffer(msg.value);
        return;
      case 'trickle': {
        let init: unknown;
        try {
          init = JSON.parse(msg.value.candidateInit);
        } catch {
          throw new Error('trickle candidate is not JSON');
        }
        if (typeof init !== 'object' || init === null)
          throw new Error('trickle candidate is not an object');
        const c = init as { candidate?: unknown; sdpMid?: unknown; sdpMLineIndex?: unknown };
        if (typeof c.candidate !== 'string' || c.candidate === '') return;
        await this.pc
          .addIceCandidate({
            candidate: c.candidate,
            sdpMid: typeof c.sdpMid === 'string' ? c.sdpMid : undefined,
            sdpMLineIndex: typeof c.sdpMLineIndex === 'number' ? c.sdpMLineIndex : undefined,
          })
          .catch((err: unknown) => this.log(`${this.identity}: candidate refused: ${String(err)}`));
        return;
      }
      case 'addTrack':
        this.addTrack(msg.value);
        return;
      case 'mute':
        this.setMuted(msg.value.sid, msg.value.muted);
        return;
      case 'subscription':
        this.updateSubscription(msg.value);
        return;
      case 'trackSetting':
        this.updateTrackSettings(msg.value);
        return;
      case 'leave':
        this.room.leave(this, DisconnectReason.CLIENT_INITIATED);
        return;
      case 'pingReq':
        this.send({
          case: 'pongResp',
          value: new Pong({
            lastPingTimestamp: msg.value.timestamp,
            timestamp: BigInt(Date.now()),
          }),
        });
        return;
      case 'ping':
        this.send({ case: 'pong', value: BigInt(Date.now()) });
        return;
      default:
        // Metadata, layer and sync messages change nothing this server tracks.
        return;
    }
  }

  private addTrack(req: AddTrackRequest): void {
    const refuse = (message: string) =>
      this.send({
        case: 'requestResponse',
        value: new RequestResponse({
          reason: RequestResponse_Reason.NOT_ALLOWED,
          message,
          request: { case: 'addTrack', value: req },
        }),
      });
    const source =
      req.source !== TrackSource.UNKNOWN
        ? req.source
        : req.type === TrackType.AUDIO
          ? TrackSource.MICROPHONE
          : TrackSource.CAMERA;
    if (req.type !== TrackType.AUDIO && req.type !== TrackType.VIDEO)
      return refuse('unsupported track type');
    if (!mayPublishSource(this.grant, source)) return refuse('not allowed to publish this source');
    if (!req.cid || this.pendingPublications.has(req.cid))
      return refuse('missing or repeated track id');
    const info = new TrackInfo({
      sid: newSid('TR'),
      type: req.type,
      name: req.name,
      source,
      muted: req.muted,
      width: req.width,
      height: req.height,
      simulcast: req.layers.length > 1,
      layers: req.layers,
      mimeType: req.type === TrackType.AUDIO ? 'audio/opus' : 'video/VP8',
      stream: req.stream,
      disableDtx: req.disableDtx,
      stereo: req.stereo,
      disableRed: true,
      audioFeatures: req.audioFeatures,
    });
    this.pendingPublications.set(req.cid, info);
    // Simulcast codecs may carry their own client ids for the same track.
    for (const codec of req.simulcastCodecs)
      if (codec.cid) this.pendingPublications.set(codec.cid, info);
    this.send({
      case: 'trackPublished',
      value: new TrackPublishedResponse({ cid: req.cid, track: info }),
    });
  }

  private setMuted(trackSid: string, muted: boolean): void {
    const track = this.published.get(trackSid);
    if (!track || track.info.muted === muted) return;
    track.info.muted = muted;
    if (muted && !track.isVideo) this.room.speakers.forget(this.sid);
    this.bumpVersion();
    this.room.announce(this);
  }

  private updateSubscription(update: UpdateSubscription): void {
    const sids = [...update.trackSids, ...update.participantTracks.flatMap((pt) => pt.trackSids)];
    for (const sid of sids) {
      if (update.subscribe) {
        this.unsubscribed.delete(sid);
        const track = this.room.findTrack(sid);
        if (track && track.publisherSid !== this.sid) this.want(track, true);
      } else {
        this.unsubscribed.add(sid);
        this.dropSubscription(sid);
      }
    }
  }

  private updateTrackSettings(settings: UpdateTrackSettings): void {
    for (const sid of settings.trackSids) {
      this.subscriptionSettings.set(sid, settings);
      for (const slot of this.slots.values()) {
        if (slot.down?.source.sid === sid) applySettings(slot.down, settings);
      }
    }
  }

  /** Starts forwarding `track` here once a media section is free for it. */
  want(track: PublishedTrack, explicit = false): void {
    if (this.closed || !this.grant.canSubscribe) return;
    if (!explicit && (!this.autoSubscribe || this.unsubscribed.has(track.sid))) return;
    for (const slot of this.slots.values()) if (slot.down?.source === track) return;
    this.wanted.add(track);
    this.requestSections();
  }

  dropSubscription(trackSid: string): void {
    for (const t of this.wanted) if (t.sid === trackSid) this.wanted.delete(t);
    for (const slot of this.slots.values()) {
      if (slot.down?.source.sid === trackSid) {
        slot.down.detach();
        slot.down = null;
        slot.state = 'retiring';
      }
    }
  }

  /** Asks the client to offer again, adding the media sections still missing. */
  private requestSections(): void {
    if (this.sectionsRequested || this.wanted.size === 0) return;
    this.sectionsRequested = true;
    let audios = 0;
    let videos = 0;
    for (const t of this.wanted) {
      if (t.isVideo) videos++;
      else audios++;
    }
    for (const slot of this.slots.values()) {
      if (slot.state !== 'free') continue;
      if (slot.transceiver.kind === 'video' && videos > 0) videos--;
      else if (slot.transceiver.kind === 'audio' && audios > 0) audios--;
    }
    this.send({
      case: 'mediaSectionsRequirement',
      value: new MediaSectionsRequirement({ numAudios: audios, numVideos: videos }),
    });
  }

  private enqueueOffer(offer: SessionDescription): Promise<void> {
    const next = this.negotiation.then(() => this.answer(offer));
    this.negotiation = next.catch(() => undefined);
    return next;
  }

  private async answer(offer: SessionDescription): Promise<void> {
    if (this.closed) return;
    this.sectionsRequested = false;
    const sections = parseOfferSections(offer.sdp);
    await this.pc.setRemoteDescription({ type: 'offer', sdp: offer.sdp });
    const midToTrackId: Record<string, string> = {};
    const published: PublishedTrack[] = [];
    const unpublished = this.unpublishStopped(sections);
    for (const t of this.pc.getTransceivers()) {
      // werift would recycle an inactive transceiver for the next new
      // section; every section here keeps its mid for the whole session.
      t.usedForSender = true;
      const mid = t.mid;
      if (mid === null) continue;
      const section = sections.get(mid);
      if (!section || section.port === 0) continue;
      if (section.direction === 'sendonly' || section.direction === 'sendrecv') {
        const bound = [...this.published.values()].find((p) => p.transceiver === t);
        if (bound) continue;
        const info = section.trackId ? this.pendingPublications.get(section.trackId) : undefined;
        if (!info || !mayPublishSource(this.grant, info.source)) {
          // Media nobody granted is not received, whatever the client offers.
          t.setDirection('inactive');
          continue;
        }
        info.mid = mid;
        const track = new PublishedTrack(info, this.sid, t, (level) =>
          this.room.speakers.record(this.sid, level, Date.now()),
        );
        this.published.set(info.sid, track);
        for (const [cid, pending] of this.pendingPublications)
          if (pending === info) this.pendingPublications.delete(cid);
        published.push(track);
      } else if (section.direction === 'recvonly') {
        let slot = this.slots.get(mid);
        if (!slot) {
          slot = { transceiver: t, state: 'free', down: null };
          this.slots.set(mid, slot);
        }
      }
    }
    this.assignSlots(midToTrackId);
    const answer = await this.pc.createAnswer();
    await this.pc.setLocalDescription(answer);
    for (const slot of this.slots.values()) if (slot.state === 'retiring') slot.state = 'free';
    if (process.env.MURVANE_MEDIA_DEBUG)
      this.log(`offer:\n${offer.sdp}\nanswer:\n${this.pc.localDescription!.sdp}`);
    this.send({
      case: 'answer',
      value: new SessionDescription({
        type: 'answer',
        sdp: keepInactiveSectionsOpen(this.pc.localDescription!.sdp, sections),
        id: offer.id,
        midToTrackId,
      }),
    });
    if (published.length > 0 || unpublished.length > 0) {
      this.bumpVersion();
      this.room.announce(this);
      for (const track of published) this.room.publish(track);
    }
    for (const slot of this.slots.values()) {
      if (slot.down && slot.down.source.isVideo)
        slot.down.source.requestKeyframe(
          slot.down.source.pickLayer(VideoQuality.HIGH, Date.now()) ?? '',
          Date.now(),
        );
    }
    if (this.wanted.size > 0) this.requestSections();
  }

  /** Tracks whose section the client stopped sending on are unpublished. */
  private unpublishStopped(sections: Map<string, OfferedSection>): PublishedTrack[] {
    const stopped: PublishedTrack[] = [];
    for (const track of this.published.values()) {
      const section =
        track.transceiver.mid === null ? undefined : sections.get(track.transceiver.mid);
      const sending =
        section &&
        section.port !== 0 &&
        (section.direction === 'sendonly' || section.direction === 'sendrecv');
      if (sending && section.trackId !== null) continue;
      stopped.push(track);
    }
    for (const track of stopped) {
      this.published.delete(track.sid);
      track.close();
      this.room.unpublish(track);
      // The section may carry a new track later; it is matched afresh then.
      track.transceiver.setDirection('recvonly');
    }
    return stopped;
  }

  private assignSlots(midToTrackId: Record<string, string>): void {
    for (const track of [...this.wanted]) {
      if (!this.room.findTrack(track.sid)) {
        this.wanted.delete(track);
        continue;
      }
      const kind = track.isVideo ? 'video' : 'audio';
      const slot = [...this.slots.values()].find(
        (s) => s.state === 'free' && s.transceiver.kind === kind,
      );
      if (!slot) continue;
      const sender = slot.transceiver.sender;
      // Clients read the publisher and the track from the msid: the stream id
      // packs both (`PA_…|TR_…`; native SDKs need the track part too).
      sender.streamId = `${track.publisherSid}|${track.sid}`;
      (sender as { trackId: string }).trackId = track.sid;
      slot.down = new DownTrack(track, slot.transceiver);
      const settings = this.subscriptionSettings.get(track.sid);
      if (settings) applySettings(slot.down, settings);
      slot.state = 'used';
      this.wanted.delete(track);
    }
    for (const [mid, slot] of this.slots) {
      if (slot.state === 'used' && slot.down) {
        slot.transceiver.setDirection('sendonly');
        midToTrackId[mid] = slot.down.source.sid;
      } else {
        slot.transceiver.setDirection('inactive');
      }
    }
  }

  sendParticipantUpdate(infos: ParticipantInfo[]): void {
    this.send({ case: 'update', value: new ParticipantUpdate({ participants: infos }) });
  }

  sendSpeakers(speakers: SpeakerInfo[]): void {
    this.send({ case: 'speakersChanged', value: new SpeakersChanged({ speakers }) });
  }

  sendConnectionQuality(sids: string[]): void {
    this.send({
      case: 'connectionQuality',
      value: new ConnectionQualityUpdate({
        updates: sids.map(
          (sid) =>
            new ConnectionQualityInfo({
              participantSid: sid,
              quality: ConnectionQuality.EXCELLENT,
              score: 5,
            }),
        ),
      }),
    });
  }

  sendLeave(reason: DisconnectReason, action = LeaveRequest_Action.DISCONNECT): void {
    this.send({
      case: 'leave',
      value: new LeaveRequest({
        reason,
        action,
        canReconnect: action !== LeaveRequest_Action.DISCONNECT,
      }),
    });
  }

  /** Releases media; the room has already forgotten this participant. */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    for (const track of this.published.values()) track.close();
    for (const slot of this.slots.values()) slot.down?.detach();
    this.wanted.clear();
    this.ws.close(1000, 'left');
    this.pc.close().catch(() => undefined);
  }
}

function applySettings(down: DownTrack, settings: UpdateTrackSettings): void {
  down.disabled = settings.disabled;
  down.maxQuality = settings.quality === VideoQuality.OFF ? VideoQuality.LOW : settings.quality;
  if (settings.width > 0 && down.source.info.layers.length > 0) {
    // Pick by size when the client asks by dimensions (adaptive stream).
    const fit = [...down.source.info.layers]
      .sort((a, b) => a.width - b.width)
      .find((l) => l.width >= settings.width);
    down.maxQuality = fit ? fit.quality : VideoQuality.HIGH;
  }
}
