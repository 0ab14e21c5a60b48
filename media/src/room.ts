import { DisconnectReason, Room as RoomProto, SpeakerInfo } from '@livekit/protocol';
import { newSid } from './ids';
import type { Participant } from './participant';
import type { PublishedTrack } from './publishedTrack';
import { SpeakerDetector } from './speakers';
import type { WebhookNotifier } from './webhook';

const SPEAKER_TICK_MS = 200;
const QUALITY_TICK_MS = 5000;

export class Room {
  readonly sid = newSid('RM');
  readonly createdAt = Date.now();
  readonly participants = new Map<string, Participant>();
  readonly speakers = new SpeakerDetector();
  private lastSpeakers = new Map<string, number>();
  private readonly timers: NodeJS.Timeout[];

  constructor(
    readonly name: string,
    private readonly webhook: WebhookNotifier,
    private readonly onEmpty: (room: Room) => void,
  ) {
    this.timers = [
      setInterval(() => this.tickSpeakers(), SPEAKER_TICK_MS),
      setInterval(() => this.tickQuality(), QUALITY_TICK_MS),
    ];
  }

  toProto(): RoomProto {
    return new RoomProto({
      sid: this.sid,
      name: this.name,
      creationTime: BigInt(Math.floor(this.createdAt / 1000)),
      creationTimeMs: BigInt(this.createdAt),
      numParticipants: this.participants.size,
      numPublishers: [...this.participants.values()].filter((p) => p.published.size > 0).length,
      emptyTimeout: 0,
      departureTimeout: 0,
    });
  }

  /** Adds `p`, replacing an earlier session of the same identity. */
  join(p: Participant): void {
    for (const other of this.participants.values()) {
      if (other.identity === p.identity) this.leave(other, DisconnectReason.DUPLICATE_IDENTITY);
    }
    this.participants.set(p.sid, p);
    p.sendJoin([...this.participants.values()].filter((o) => o !== p).map((o) => o.info()));
    for (const other of this.participants.values()) {
      if (other === p) continue;
      for (const track of other.published.values()) p.want(track);
    }
    this.announce(p);
    this.sendCurrentSpeakers(p);
    this.webhook.send('participant_joined', this.toProto(), p.info());
  }

  /** Tells everyone (the participant too) about `p`'s current state. */
  announce(p: Participant): void {
    const info = p.info();
    for (const other of this.participants.values()) other.sendParticipantUpdate([info]);
  }

  /** Speaker updates only carry changes: a newcomer starts from the current set. */
  sendCurrentSpeakers(p: Participant): void {
    if (this.lastSpeakers.size === 0) return;
    p.sendSpeakers(
      [...this.lastSpeakers].map(([sid, level]) => new SpeakerInfo({ sid, level, active: true })),
    );
  }

  publish(track: PublishedTrack): void {
    for (const other of this.participants.values()) {
      if (other.sid !== track.publisherSid) other.want(track);
    }
  }

  unpublish(track: PublishedTrack): void {
    if (!track.isVideo) this.speakers.forget(track.publisherSid);
    for (const other of this.participants.values()) {
      if (other.sid !== track.publisherSid) other.dropSubscription(track.sid);
    }
  }

  findTrack(trackSid: string): PublishedTrack | undefined {
    for (const p of this.participants.values()) {
      const t = p.published.get(trackSid);
      if (t) return t;
    }
    return undefined;
  }

  leave(p: Participant, reason: DisconnectReason): void {
    if (this.participants.get(p.sid) !== p) return;
    this.participants.delete(p.sid);
    if (reason !== DisconnectReason.CLIENT_INITIATED) p.sendLeave(reason);
    const trackSids = [...p.published.keys()];
    p.close();
    this.speakers.forget(p.sid);
    const info = p.info();
    info.disconnectReason = reason;
    for (const other of this.participants.values()) {
      for (const sid of trackSids) other.dropSubscription(sid);
      other.sendParticipantUpdate([info]);
    }
    this.webhook.send('participant_left', this.toProto(), info);
    if (this.participants.size === 0) {
      for (const t of this.timers) clearInterval(t);
      this.webhook.send('room_finished', this.toProto());
      this.onEmpty(this);
    }
  }

  private tickSpeakers(): void {
    const now = Date.now();
    const current = new Map<string, number>();
    for (const s of this.speakers.speakers(now)) {
      const p = this.participants.get(s.sid);
      const muted = p ? [...p.published.values()].every((t) => t.isVideo || t.muted) : true;
      if (!muted) current.set(s.sid, s.level);
    }
    const changes: SpeakerInfo[] = [];
    for (const [sid, level] of current) {
      if (!this.lastSpeakers.has(sid)) changes.push(new SpeakerInfo({ sid, level, active: true }));
    }
    for (const sid of this.lastSpeakers.keys()) {
      if (!current.has(sid)) changes.push(new SpeakerInfo({ sid, level: 0, active: false }));
    }
    this.lastSpeakers = current;
    if (changes.length === 0) return;
    for (const p of this.participants.values()) p.sendSpeakers(changes);
  }

  private tickQuality(): void {
    const sids = [...this.participants.keys()];
    for (const p of this.participants.values()) p.sendConnectionQuality(sids);
  }

  close(): void {
    for (const p of [...this.participants.values()])
      this.leave(p, DisconnectReason.SERVER_SHUTDOWN);
    for (const t of this.timers) clearInterval(t);
  }
}

export class RoomRegistry {
  private readonly rooms = new Map<string, Room>();

  constructor(private readonly webhook: WebhookNotifier) {}

  get(name: string): Room {
    let room = this.rooms.get(name);
    if (!room) {
      room = new Room(name, this.webhook, (r) => {
        if (this.rooms.get(r.name) === r) this.rooms.delete(r.name);
      });
      this.rooms.set(name, room);
    }
    return room;
  }

  find(name: string): Room | undefined {
    return this.rooms.get(name);
  }

  closeAll(): void {
    for (const room of [...this.rooms.values()]) room.close();
  }
}
