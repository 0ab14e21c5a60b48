// Reports the read position of one list to the service: at most one update in
// flight; messages that arrive meanwhile fold into one follow-up for the
// newest of them.
import type { ChannelReadState } from '../../core/types';

export interface ReadMarkerDeps {
  update: (channelId: string, lastReadMessageId: string) => Promise<ChannelReadState>;
  applySnapshot: (readState: ChannelReadState) => void;
  /** Whether the view still sits at the bottom, and the newest message id now. */
  current: () => { atBottom: boolean; lastMessageId: string | null };
}

export class ReadMarkerReporter {
  private inFlight: string | null = null;
  private acknowledged: string | null;
  private closed = false;

  constructor(
    private readonly channelId: string,
    acknowledged: string | null,
    private readonly deps: ReadMarkerDeps,
  ) {
    this.acknowledged = acknowledged;
  }

  get pending(): string | null {
    return this.inFlight;
  }

  get acknowledgedId(): string | null {
    return this.acknowledged;
  }

  /** Called after each measurement that finds the view at the bottom. */
  report(lastMessageId: string | null): void {
    if (this.closed || !lastMessageId) return;
    if (this.inFlight !== null || lastMessageId === this.acknowledged) return;
    this.inFlight = lastMessageId;
    let failed = false;
    this.deps
      .update(this.channelId, lastMessageId)
      .then(
        (readState) => {
          // Keyed by channel, so an answer after the list closed still lands right.
          this.deps.applySnapshot(readState);
          this.acknowledged = readState.lastReadMessageId ?? null;
        },
        () => {
          failed = true;
        },
      )
      .finally(() => {
        this.inFlight = null;
        if (this.closed) return;
        const { atBottom, lastMessageId: newest } = this.deps.current();
        if (!atBottom || !newest || newest === this.acknowledged) return;
        // A failed update is not retried for the same message straight away
        // (that would loop while the service refuses); newer arrivals still go.
        if (failed && newest === lastMessageId) return;
        this.report(newest);
      });
  }

  /** The list went away; answers still arriving change nothing. */
  close(): void {
    this.closed = true;
  }
}
