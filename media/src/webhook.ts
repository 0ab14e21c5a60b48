import { createHash, randomUUID } from 'node:crypto';
import { ParticipantInfo, Room, WebhookEvent } from '@livekit/protocol';
import { AccessToken } from 'livekit-server-sdk';

export type WebhookEventName = 'participant_joined' | 'participant_left' | 'room_finished';

const ATTEMPTS = 5;

/**
 * Posts room events to the chat service so it can drop voice state of
 * members whose client vanished. Each request carries a JWT signed with the
 * API secret whose `sha256` claim is the body's digest, so the receiver can
 * trust both sender and body. Delivery is retried with backoff because a
 * lost `participant_left` would leave a ghost in the channel.
 */
export class WebhookNotifier {
  private queue: Promise<void> = Promise.resolve();

  constructor(
    private readonly url: string | null,
    private readonly apiKey: string,
    private readonly apiSecret: string,
    private readonly log: (line: string) => void,
  ) {}

  send(event: WebhookEventName, room: Room, participant?: ParticipantInfo): void {
    if (!this.url) return;
    const body = new WebhookEvent({
      event,
      room,
      participant,
      id: randomUUID(),
      createdAt: BigInt(Math.floor(Date.now() / 1000)),
    }).toJsonString();
    // Sequential delivery keeps a participant's join ahead of its leave.
    this.queue = this.queue.then(() => this.deliver(body, event));
  }

  /** Resolves when everything queued so far was delivered or given up. */
  drain(): Promise<void> {
    return this.queue;
  }

  private async deliver(body: string, event: string): Promise<void> {
    for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
      try {
        const res = await fetch(this.url!, {
          method: 'POST',
          headers: {
            'Content-Type': 'application/webhook+json',
            Authorization: await signWebhook(body, this.apiKey, this.apiSecret),
          },
          body,
          signal: AbortSignal.timeout(5000),
        });
        await res.arrayBuffer().catch(() => undefined);
        if (res.ok) return;
        // A 4xx other than throttling will not get better by retrying.
        if (res.status >= 400 && res.status < 500 && res.status !== 429) {
          this.log(`webhook ${event} refused with ${res.status}`);
          return;
        }
        this.log(`webhook ${event} failed with ${res.status} (attempt ${attempt})`);
      } catch (err) {
        this.log(
          `webhook ${event} failed: ${err instanceof Error ? err.message : String(err)} (attempt ${attempt})`,
        );
      }
      await new Promise((r) => setTimeout(r, 250 * 2 ** attempt));
    }
  }
}

export async function signWebhook(
  body: string,
  apiKey: string,
  apiSecret: string,
): Promise<string> {
  const token = new AccessToken(apiKey, apiSecret, { ttl: '5m' });
  token.sha256 = createHash('sha256').update(body).digest('base64');
  return token.toJwt();
}
