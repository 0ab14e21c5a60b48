// Access tokens: the expiry test, the one shared refresh and the provider
// that every request, the hub and the authorised fetch take tokens from.
import { restBase } from '../config';
import { toSessionGrant } from '../session/currentUser';
import {
  readStoredAccessToken,
  readStoredRefreshToken,
  type SessionGrant,
} from '../session/storedSession';
import { apiHooks } from './hooks';

function decodeBase64Url(segment: string): string {
  const base64 = segment.replace(/-/g, '+').replace(/_/g, '/');
  const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
  return atob(padded);
}

/**
 * True when the token's `exp` lies `seconds` or fewer seconds ahead. A token
 * whose payload cannot be read, or has no numeric `exp`, counts as not
 * expiring: it is sent as it is and only a 401 renews it.
 */
export function isTokenExpiring(
  token: string,
  seconds: number,
  nowMs: number = Date.now(),
): boolean {
  const payload = token.split('.')[1];
  if (payload === undefined) return false;
  let exp: unknown;
  try {
    const claims: unknown = JSON.parse(decodeBase64Url(payload));
    exp =
      typeof claims === 'object' && claims !== null ? (claims as { exp?: unknown }).exp : undefined;
  } catch {
    return false;
  }
  if (typeof exp !== 'number' || !Number.isFinite(exp)) return false;
  return exp - nowMs / 1000 <= seconds;
}

let refreshInFlight: Promise<SessionGrant | null> | null = null;
let restartRequested = false;
// Set while the realtime restart that a refresh triggered runs: the hub's own
// token requests get this token instead of waiting on the refresh that is
// waiting on them (a token living 60 s or less would otherwise deadlock).
let tokenDuringRestart: string | null = null;

async function postRefresh(refreshToken: string): Promise<SessionGrant | null> {
  // A plain fetch: no bearer header and no 401 handling, so a failing refresh
  // can never start another one.
  const response = await fetch(`${restBase}/auth/refresh`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ token: refreshToken }),
  });
  if (!response.ok) return null;
  const grant = toSessionGrant(await response.json());
  if (!grant) console.warn('[api] the token refresh answered an unusable session grant');
  return grant;
}

async function runRefresh(refreshToken: string): Promise<SessionGrant | null> {
  let grant: SessionGrant | null;
  try {
    grant = await postRefresh(refreshToken);
  } catch (error) {
    console.warn('[api] token refresh failed', error);
    grant = null;
  }
  if (!grant) {
    restartRequested = false;
    return null;
  }
  apiHooks().storeSessionGrant(grant);
  if (restartRequested) {
    restartRequested = false;
    tokenDuringRestart = grant.accessToken;
    try {
      await apiHooks().restartRealtime();
    } catch (error) {
      console.warn('[api] realtime restart after token refresh failed', error);
    } finally {
      tokenDuringRestart = null;
    }
  }
  return grant;
}

/**
 * Renews the session with the stored refresh token. At most one refresh runs
 * at a time; callers that ask meanwhile share its result. Null when there is
 * no refresh token or the refresh failed (the stored tokens are then left
 * as they were).
 */
export function sharedRefresh(restartRealtime: boolean): Promise<SessionGrant | null> {
  const refreshToken = readStoredRefreshToken();
  if (!refreshToken) return Promise.resolve(null);
  if (restartRealtime) restartRequested = true;
  if (refreshInFlight) return refreshInFlight;
  const running = runRefresh(refreshToken).finally(() => {
    refreshInFlight = null;
    // A restart asked by a caller that joined during the restart is covered by it.
    restartRequested = false;
  });
  refreshInFlight = running;
  return running;
}

export interface AccessTokenOptions {
  /** Renew even when the stored token is still valid. Off unless given. */
  forceRefresh?: boolean;
  /** The token must stay valid at least this long, in seconds. 60 unless given. */
  minValiditySeconds?: number;
  /** Restart the realtime connection when a refresh happens. Off unless given. */
  restartRealtime?: boolean;
}

/** A usable access token, renewing it first when needed; null when none can be had. */
export async function getAccessToken(options: AccessTokenOptions = {}): Promise<string | null> {
  const { forceRefresh = false, minValiditySeconds = 60, restartRealtime = false } = options;
  const token = readStoredAccessToken();
  if (!token) return null;
  if (!forceRefresh && !isTokenExpiring(token, minValiditySeconds)) return token;
  if (tokenDuringRestart !== null) return tokenDuringRestart;
  // Without a refresh token there is nothing to renew with: the expiring token
  // is still sent and the service's 401 decides.
  if (!forceRefresh && !readStoredRefreshToken()) return token;
  const grant = await sharedRefresh(restartRealtime);
  return grant?.accessToken ?? null;
}

/** Forgets any refresh state (tests). */
export function resetTokenState(): void {
  refreshInFlight = null;
  restartRequested = false;
  tokenDuringRestart = null;
}
