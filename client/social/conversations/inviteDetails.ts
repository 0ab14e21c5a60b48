// Invite details behind the invite cards, cached per code for the whole run:
// a code once looked up draws at once everywhere. Expiry is judged against
// the clock each time a card draws, never cached.
import { inviteApi } from '../../core/api/endpoints/invite';
import { isApiError } from '../../core/api/errors';
import type { InvitePreview } from '../../core/api/models';

export interface InviteDetails extends InvitePreview {
  /** Absent when the service does not say; null when the invite has no limit. */
  maxUses?: number | null;
}

/**
 * What is known of a code: its details, or that the service refuses it
 * because it expired or was used up (it then names no server).
 */
export type InviteLookup =
  { kind: 'details'; details: InviteDetails } | { kind: 'closed'; reason: 'expired' | 'usedUp' };

export type InviteStatus = 'expired' | 'usedUp' | 'temporary' | 'permanent';

const EXPIRED_CODE = 'invites.expired';
const USED_UP_CODE = 'invites.max_uses_exceeded';

const cache = new Map<string, InviteLookup>();
const inFlight = new Map<string, Promise<InviteLookup>>();

export function cachedInvite(code: string): InviteLookup | undefined {
  return cache.get(code);
}

/** The reason a refusal closes the invite for good, or null for other failures. */
export function closedReason(error: unknown): 'expired' | 'usedUp' | null {
  const code = isApiError(error) ? error.body?.code : undefined;
  if (code === EXPIRED_CODE) return 'expired';
  if (code === USED_UP_CODE) return 'usedUp';
  return null;
}

/** Records that the service refused the code for good (after a failed join too). */
export function markInviteClosed(code: string, reason: 'expired' | 'usedUp'): InviteLookup {
  const lookup: InviteLookup = { kind: 'closed', reason };
  cache.set(code, lookup);
  return lookup;
}

/** Looks the code up once; other failures are not cached and reach the caller. */
export function lookUpInvite(
  code: string,
  get: (code: string) => Promise<InviteDetails> = inviteApi.get,
): Promise<InviteLookup> {
  const known = cache.get(code);
  if (known) return Promise.resolve(known);
  const running = inFlight.get(code);
  if (running) return running;
  const request = get(code)
    .then((details): InviteLookup => {
      const lookup: InviteLookup = { kind: 'details', details };
      cache.set(code, lookup);
      return lookup;
    })
    .catch((error: unknown) => {
      const reason = closedReason(error);
      if (reason) return markInviteClosed(code, reason);
      throw error;
    })
    .finally(() => inFlight.delete(code));
  inFlight.set(code, request);
  return request;
}

export function inviteStatus(lookup: InviteLookup, now: number = Date.now()): InviteStatus {
  if (lookup.kind === 'closed') return lookup.reason;
  const { expiresAt, maxUses, useCount } = lookup.details;
  if (expiresAt && Date.parse(expiresAt) <= now) return 'expired';
  if (maxUses !== null && maxUses !== undefined && useCount >= maxUses) return 'usedUp';
  return expiresAt ? 'temporary' : 'permanent';
}

/** Empties the cache (tests). */
export function clearInviteCache(): void {
  cache.clear();
  inFlight.clear();
}
