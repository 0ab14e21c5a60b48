import { TrackSource } from '@livekit/protocol';
import { TokenVerifier } from 'livekit-server-sdk';

/** What a verified room token lets its holder do. */
export interface JoinGrant {
  identity: string;
  name: string;
  metadata: string;
  room: string;
  canPublish: boolean;
  canSubscribe: boolean;
  /** null: every source is allowed. */
  canPublishSources: TrackSource[] | null;
}

export class AuthError extends Error {
  constructor(
    readonly status: 401 | 403,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

const SOURCE_NAMES: Record<string, TrackSource> = {
  camera: TrackSource.CAMERA,
  microphone: TrackSource.MICROPHONE,
  screen_share: TrackSource.SCREEN_SHARE,
  screen_share_audio: TrackSource.SCREEN_SHARE_AUDIO,
};

export class TokenChecker {
  private readonly verifier: TokenVerifier;

  constructor(apiKey: string, apiSecret: string) {
    this.verifier = new TokenVerifier(apiKey, apiSecret);
  }

  /** Verifies signature, issuer and lifetime, then reads the room grant. */
  async check(token: string | null): Promise<JoinGrant> {
    if (!token) throw new AuthError(401, 'token_missing', 'no access token');
    let claims: Awaited<ReturnType<TokenVerifier['verify']>>;
    try {
      // No clock tolerance: an expired token is refused at once.
      claims = await this.verifier.verify(token, 0);
    } catch {
      throw new AuthError(401, 'token_invalid', 'invalid or expired token');
    }
    const video = claims.video;
    const identity = typeof claims.sub === 'string' ? claims.sub : '';
    if (!identity) throw new AuthError(401, 'token_invalid', 'token has no identity');
    if (!video || video.roomJoin !== true || typeof video.room !== 'string' || video.room === '') {
      throw new AuthError(403, 'room_not_granted', 'token does not grant joining a room');
    }
    let sources: TrackSource[] | null = null;
    if (Array.isArray(video.canPublishSources)) {
      sources = [];
      for (const name of video.canPublishSources as unknown[]) {
        const source = typeof name === 'string' ? SOURCE_NAMES[name.toLowerCase()] : undefined;
        if (source !== undefined) sources.push(source);
      }
    }
    return {
      identity,
      name: typeof claims.name === 'string' ? claims.name : '',
      metadata: typeof claims.metadata === 'string' ? claims.metadata : '',
      room: video.room,
      canPublish: video.canPublish !== false,
      canSubscribe: video.canSubscribe !== false,
      canPublishSources: sources,
    };
  }
}

export function mayPublishSource(grant: JoinGrant, source: TrackSource): boolean {
  if (!grant.canPublish) return false;
  if (grant.canPublishSources === null) return true;
  return grant.canPublishSources.includes(source);
}
