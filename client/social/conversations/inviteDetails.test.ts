import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/errors';
import {
  cachedInvite,
  clearInviteCache,
  inviteStatus,
  lookUpInvite,
  type InviteDetails,
  type InviteLookup,
} from './inviteDetails';

const NOW = Date.parse('2024-06-01T12:00:00Z');

function details(extra: Partial<InviteDetails> = {}): InviteDetails {
  return {
    serverId: 's1',
    serverName: 'Guild',
    serverIconUrl: null,
    memberCount: 3,
    useCount: 0,
    expiresAt: null,
    ...extra,
  };
}

function refused(status: number, code: string): ApiError {
  return new ApiError('http', status, { code, message: code });
}

afterEach(() => clearInviteCache());

describe('invite status', () => {
  const cases: [string, InviteLookup, string][] = [
    ['no expiry, no limit', { kind: 'details', details: details() }, 'permanent'],
    [
      'an expiry ahead',
      { kind: 'details', details: details({ expiresAt: '2024-06-02T12:00:00Z' }) },
      'temporary',
    ],
    [
      'an expiry at this very moment',
      { kind: 'details', details: details({ expiresAt: '2024-06-01T12:00:00Z' }) },
      'expired',
    ],
    [
      'uses equal to the limit',
      { kind: 'details', details: details({ maxUses: 2, useCount: 2 }) },
      'usedUp',
    ],
    [
      'uses below the limit',
      { kind: 'details', details: details({ maxUses: 2, useCount: 1 }) },
      'permanent',
    ],
    ['refused as used up', { kind: 'closed', reason: 'usedUp' }, 'usedUp'],
    ['refused as expired', { kind: 'closed', reason: 'expired' }, 'expired'],
  ];
  it.each(cases)('%s', (_name, lookup, status) => {
    expect(inviteStatus(lookup, NOW)).toBe(status);
  });
});

describe('the invite cache', () => {
  it('asks the service once per code, even for cards drawn at the same time', async () => {
    const get = vi.fn(() => Promise.resolve(details()));
    const [first, second] = await Promise.all([lookUpInvite('abc', get), lookUpInvite('abc', get)]);
    expect(first).toEqual(second);
    await lookUpInvite('abc', get);
    expect(get).toHaveBeenCalledTimes(1);
    expect(cachedInvite('abc')).toEqual({ kind: 'details', details: details() });
  });

  it('keeps a refusal for a spent or expired invite, and nothing for other failures', async () => {
    const spent = vi.fn(() => Promise.reject(refused(410, 'invites.max_uses_exceeded')));
    expect(await lookUpInvite('spent', spent)).toEqual({ kind: 'closed', reason: 'usedUp' });
    expect(cachedInvite('spent')).toEqual({ kind: 'closed', reason: 'usedUp' });

    const flaky = vi.fn(() => Promise.reject(refused(500, 'internal')));
    await expect(lookUpInvite('flaky', flaky)).rejects.toBeInstanceOf(ApiError);
    expect(cachedInvite('flaky')).toBeUndefined();
    const healed = vi.fn(() => Promise.resolve(details()));
    expect((await lookUpInvite('flaky', healed)).kind).toBe('details');
  });
});
