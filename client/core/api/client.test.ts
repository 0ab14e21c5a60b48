import { restBase } from '../config';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { authStore } from '../session/authStore';
import { clearStoredSession } from '../session/storedSession';
import { authorizedFetch } from './authorizedFetch';
import { api, resetSessionEndState } from './client';
import { ApiError } from './errors';
import { authApi } from './endpoints/auth';
import { configureApiHooks, resetApiHooks } from './hooks';
import {
  installFakeFetch,
  grantBody,
  json,
  makeToken,
  storeSession,
  type RecordedCall,
} from './testSupport';
import { getAccessToken, isTokenExpiring, resetTokenState } from './tokens';

const hooks = {
  restartRealtime: vi.fn(),
  stopRealtime: vi.fn(),
  markRealtimeDisconnected: vi.fn(),
  clearStoredSession: vi.fn(clearStoredSession),
  reloadClient: vi.fn(),
};

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  resetTokenState();
  resetSessionEndState();
  for (const hook of Object.values(hooks)) hook.mockClear();
  hooks.clearStoredSession.mockImplementation(clearStoredSession);
  configureApiHooks(hooks);
  authStore.setState({ user: null, isAuthenticated: false });
});

afterEach(() => {
  resetApiHooks();
  vi.unstubAllGlobals();
});

const refreshCalls = (calls: RecordedCall[]) =>
  calls.filter((call) => call.path === '/auth/refresh');

/** Settles every pending promise callback and macrotask once. */
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('expiry test', () => {
  test.each([
    ['expires within the margin', makeToken(30), 45, true],
    ['expires exactly at the margin', makeToken(45), 45, true],
    ['outlives the margin', makeToken(120), 45, false],
    ['already expired', makeToken(-10), 0, true],
    ['not a token at all', 'opaque-token', 45, false],
    ['payload is not base64 JSON', 'a.%%%.c', 45, false],
    ['exp is not a number', `a.${btoa('{"exp":"soon"}')}.c`, 45, false],
  ])('%s', (_label, token, seconds, expiring) => {
    expect(isTokenExpiring(token, seconds)).toBe(expiring);
  });
});

describe('request authorisation and the shared refresh', () => {
  test('ten requests with an expiring token share one refresh and all use the new token', async () => {
    storeSession(makeToken(30, 'old'));
    const fresh = makeToken(3600, 'new');
    let releaseRefresh: () => void = () => undefined;
    const refreshAnswered = new Promise<void>((resolve) => (releaseRefresh = resolve));
    const { calls } = installFakeFetch(async (call) => {
      if (call.path === '/auth/refresh') {
        await refreshAnswered;
        return json(200, grantBody(fresh));
      }
      return json(200, { ok: true });
    });

    const requests = Array.from({ length: 10 }, (_, index) => api.get(`/servers/${index}`));
    await flush();
    releaseRefresh();
    await Promise.all(requests);

    expect(refreshCalls(calls)).toHaveLength(1);
    expect(refreshCalls(calls)[0].body).toEqual({ token: 'refresh-1' });
    expect(refreshCalls(calls)[0].token).toBeNull();
    const sent = calls.filter((call) => call.path.startsWith('/servers/'));
    expect(sent).toHaveLength(10);
    expect(sent.every((call) => call.token === fresh)).toBe(true);
    expect(localStorage.getItem('accessToken')).toBe(fresh);
    expect(localStorage.getItem('refreshToken')).toBe('refresh-2');
    expect(authStore.getState().isAuthenticated).toBe(true);
  });

  test('every request carries the JSON content type and the bearer header', async () => {
    const token = makeToken(3600);
    storeSession(token);
    const { calls } = installFakeFetch(() => json(200, []));
    await api.get('/servers');
    expect(calls[0].headers.get('Content-Type')).toBe('application/json');
    expect(calls[0].token).toBe(token);
  });

  test.each([
    ['an undecodable token', 'not-a-jwt'],
    ['a token without a numeric exp', `x.${btoa('{"sub":"a"}')}.y`],
  ])('%s is sent as it is, without a refresh', async (_label, token) => {
    storeSession(token);
    const { calls } = installFakeFetch(() => json(200, []));
    await api.get('/servers');
    expect(calls).toHaveLength(1);
    expect(calls[0].token).toBe(token);
  });

  test('a stored token with surrounding blanks is trimmed, a blank one is no token', async () => {
    const token = makeToken(3600);
    localStorage.setItem('accessToken', `  ${token} `);
    const { calls } = installFakeFetch(() => json(200, []));
    await api.get('/servers');
    localStorage.setItem('accessToken', '   ');
    await api.get('/servers');
    expect(calls.map((call) => call.token)).toEqual([token, null]);
  });

  test('without a refresh token an expiring token is still sent and the 401 signs out', async () => {
    const token = makeToken(10);
    storeSession(token, null);
    const { calls } = installFakeFetch(() => json(401, {}));
    void api.get('/servers');
    await vi.waitFor(() => expect(hooks.reloadClient).toHaveBeenCalledTimes(1));
    expect(calls).toHaveLength(1);
    expect(calls[0].token).toBe(token);
    expect(localStorage.getItem('accessToken')).toBeNull();
  });

  test('the realtime restart after a refresh gets the fresh token without waiting on that refresh', async () => {
    // A token that lives 30 s never satisfies the hub's 60 s margin: without
    // the hand-over the restart would wait on the refresh that waits on it.
    storeSession(makeToken(3600, 'old'));
    const fresh = makeToken(30, 'new');
    let tokenSeenByRestart: string | null = null;
    hooks.restartRealtime.mockImplementation(async () => {
      tokenSeenByRestart = await getAccessToken({ minValiditySeconds: 60 });
    });
    let firstAttempt = true;
    const { calls } = installFakeFetch((call) => {
      if (call.path === '/auth/refresh') return json(200, grantBody(fresh));
      if (firstAttempt) {
        firstAttempt = false;
        return json(401, {});
      }
      return json(200, { done: true });
    });

    await expect(api.get('/friends')).resolves.toEqual({ done: true });
    expect(hooks.restartRealtime).toHaveBeenCalledTimes(1);
    expect(tokenSeenByRestart).toBe(fresh);
    expect(refreshCalls(calls)).toHaveLength(1);
  });

  test('a refresh asked for by the token provider alone does not restart realtime', async () => {
    storeSession(makeToken(10));
    installFakeFetch(() => json(200, grantBody(makeToken(3600))));
    await getAccessToken({ minValiditySeconds: 45 });
    expect(hooks.restartRealtime).not.toHaveBeenCalled();
  });
});

describe('401 handling', () => {
  test('a 401 renews the session once and sends the request again with the new token', async () => {
    storeSession(makeToken(3600, 'old'));
    const fresh = makeToken(3600, 'new');
    const { calls } = installFakeFetch((call) => {
      if (call.path === '/auth/refresh') return json(200, grantBody(fresh));
      return call.token === fresh ? json(200, [{ id: 's1' }]) : json(401, {});
    });
    await expect(api.get('/servers')).resolves.toEqual([{ id: 's1' }]);
    expect(calls.map((call) => call.path)).toEqual(['/servers', '/auth/refresh', '/servers']);
    expect(hooks.restartRealtime).toHaveBeenCalledTimes(1);
  });

  test('a second 401 on the retried request reaches the caller without a third attempt', async () => {
    storeSession(makeToken(3600));
    const { calls } = installFakeFetch((call) =>
      call.path === '/auth/refresh'
        ? json(200, grantBody(makeToken(3600, 'new')))
        : json(401, { code: 'x' }),
    );
    const failure = await api.get('/servers').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as ApiError).status).toBe(401);
    expect(calls.map((call) => call.path)).toEqual(['/servers', '/auth/refresh', '/servers']);
    expect(hooks.reloadClient).not.toHaveBeenCalled();
  });

  test('a 401 on the refresh itself is not retried and the request never completes', async () => {
    storeSession(makeToken(3600));
    const { calls } = installFakeFetch(() => json(401, {}));
    let settled = false;
    void api.get('/servers').finally(() => (settled = true));
    await vi.waitFor(() => expect(hooks.reloadClient).toHaveBeenCalledTimes(1));
    await flush();
    expect(calls.map((call) => call.path)).toEqual(['/servers', '/auth/refresh']);
    expect(settled).toBe(false);
    // The hard sign-out: realtime stopped, stored session removed, client reloaded.
    expect(hooks.stopRealtime).toHaveBeenCalledTimes(1);
    expect(hooks.clearStoredSession).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('accessToken')).toBeNull();
    expect(localStorage.getItem('refreshToken')).toBeNull();
    expect(localStorage.getItem('user')).toBeNull();
  });

  test('a request to the refresh path that gets 401 goes to the caller without a refresh', async () => {
    storeSession(makeToken(3600));
    const { calls } = installFakeFetch(() => json(401, {}));
    await expect(api.post('/auth/refresh', { token: 'x' })).rejects.toMatchObject({ status: 401 });
    expect(calls).toHaveLength(1);
    expect(hooks.reloadClient).not.toHaveBeenCalled();
  });

  test('a 401 on a sign-in call is the answer to the credentials and ends no session', async () => {
    storeSession(makeToken(3600));
    const { calls } = installFakeFetch(() => json(401, { code: 'auth.invalid_credentials' }));
    await expect(authApi.login('alex', 'wrong')).rejects.toMatchObject({ status: 401 });
    await flush();
    expect(calls.map((call) => call.path)).toEqual(['/auth/login']);
    expect(hooks.reloadClient).not.toHaveBeenCalled();
    expect(localStorage.getItem('accessToken')).not.toBeNull();
  });

  test('the hard sign-out runs once when several requests fail together', async () => {
    storeSession(makeToken(3600));
    installFakeFetch(() => json(401, {}));
    for (let index = 0; index < 3; index += 1) void api.get(`/servers/${index}`);
    await vi.waitFor(() => expect(hooks.reloadClient).toHaveBeenCalled());
    await flush();
    expect(hooks.reloadClient).toHaveBeenCalledTimes(1);
  });

  test('a stop failure does not keep the session', async () => {
    storeSession(makeToken(3600));
    hooks.stopRealtime.mockRejectedValueOnce(new Error('hub gone'));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    installFakeFetch(() => json(401, {}));
    void api.get('/servers');
    await vi.waitFor(() => expect(hooks.reloadClient).toHaveBeenCalledTimes(1));
    expect(localStorage.getItem('accessToken')).toBeNull();
  });
});

describe('authorised fetch', () => {
  const url = `${restBase}/friends`;

  test('a failed refresh only returns the 401 response', async () => {
    storeSession(makeToken(3600));
    const { calls } = installFakeFetch(() => json(401, {}));
    const response = await authorizedFetch(url, { method: 'GET' });
    expect(response?.status).toBe(401);
    expect(calls.map((call) => call.path)).toEqual(['/friends', '/auth/refresh']);
    expect(hooks.reloadClient).not.toHaveBeenCalled();
    expect(hooks.clearStoredSession).not.toHaveBeenCalled();
    expect(localStorage.getItem('accessToken')).not.toBeNull();
  });

  test('a 401 forces a refresh, restarts realtime and sends once more', async () => {
    storeSession(makeToken(3600, 'old'));
    const fresh = makeToken(3600, 'new');
    const { calls } = installFakeFetch((call) => {
      if (call.path === '/auth/refresh') return json(200, grantBody(fresh));
      return call.token === fresh ? json(200, {}) : json(401, {});
    });
    const response = await authorizedFetch(url, { headers: { 'X-Custom': 'kept' } });
    expect(response?.status).toBe(200);
    expect(calls[2].token).toBe(fresh);
    expect(calls[2].headers.get('X-Custom')).toBe('kept');
    expect(hooks.restartRealtime).toHaveBeenCalledTimes(1);
  });

  test('retry and restart can be turned off', async () => {
    storeSession(makeToken(3600));
    const { calls } = installFakeFetch(() => json(401, {}));
    const response = await authorizedFetch(url, {}, { retryOn401: false });
    expect(response?.status).toBe(401);
    expect(calls).toHaveLength(1);
  });

  test('without an access token no request is made', async () => {
    const { calls } = installFakeFetch(() => json(200, {}));
    await expect(authorizedFetch(url)).resolves.toBeNull();
    expect(calls).toHaveLength(0);
  });

  test('the minimum validity decides whether a refresh comes first', async () => {
    storeSession(makeToken(40, 'old'));
    const fresh = makeToken(3600, 'new');
    const { calls } = installFakeFetch((call) =>
      call.path === '/auth/refresh' ? json(200, grantBody(fresh)) : json(200, {}),
    );
    await authorizedFetch(url, {}, { minValiditySeconds: 30 });
    expect(calls.map((call) => call.path)).toEqual(['/friends']);
    await authorizedFetch(url);
    expect(calls.map((call) => call.path)).toEqual(['/friends', '/auth/refresh', '/friends']);
    expect(calls[2].token).toBe(fresh);
  });
});

describe('platform-wide ban', () => {
  test.each([
    ['English', 'This account is banned platform-wide.'],
    ['Turkish', 'Bu hesap platform genelinde yasaklandı.'],
  ])('a 403 with the %s wording clears the session and reloads', async (_label, message) => {
    storeSession(makeToken(3600));
    installFakeFetch(() => json(403, { code: 'auth.platform_banned', message }));
    await expect(api.get('/servers')).rejects.toMatchObject({ status: 403 });
    await vi.waitFor(() => expect(hooks.reloadClient).toHaveBeenCalledTimes(1));
    expect(hooks.stopRealtime).toHaveBeenCalledTimes(1);
    expect(hooks.markRealtimeDisconnected).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('accessToken')).toBeNull();
  });

  test('the ban is known by its code, whatever the wording', async () => {
    storeSession(makeToken(3600));
    installFakeFetch(() => json(403, { code: 'auth.platform_banned', message: 'Access denied.' }));
    await expect(api.get('/servers')).rejects.toMatchObject({ status: 403 });
    await vi.waitFor(() => expect(hooks.reloadClient).toHaveBeenCalledTimes(1));
    expect(localStorage.getItem('accessToken')).toBeNull();
  });

  test.each([
    ['another code', 403, { code: 'messages.operation_forbidden', message: 'Not allowed here.' }],
    [
      'another code whose text mentions the platform',
      403,
      { code: 'servers.banned', message: 'Banned from this server, not platform-wide.' },
    ],
    ['no body', 403, null],
    ['the ban code with another status', 400, { code: 'auth.platform_banned' }],
  ])('a failure with %s is an ordinary failure', async (_label, status, body) => {
    storeSession(makeToken(3600));
    installFakeFetch(() => json(status, body));
    await expect(api.get('/servers')).rejects.toMatchObject({ status });
    await flush();
    expect(hooks.reloadClient).not.toHaveBeenCalled();
    expect(hooks.clearStoredSession).not.toHaveBeenCalled();
    expect(localStorage.getItem('accessToken')).not.toBeNull();
  });
});

describe('answers', () => {
  beforeEach(() => storeSession(makeToken(3600)));

  test('a fetch rejection is a network failure', async () => {
    installFakeFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    const failure = await api.get('/servers').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as ApiError).isNetworkError).toBe(true);
  });

  test('a cancelled request rejects with the abort error itself', async () => {
    installFakeFetch(() => Promise.reject(new DOMException('aborted', 'AbortError')));
    await expect(api.get('/servers')).rejects.toMatchObject({ name: 'AbortError' });
  });

  test('an empty success answer reads as undefined', async () => {
    installFakeFetch(() => new Response(null, { status: 204 }));
    await expect(api.delete('/servers/1')).resolves.toBeUndefined();
  });

  test('a success answer that is not JSON is an error', async () => {
    installFakeFetch(() => new Response('<html>', { status: 200 }));
    await expect(api.get('/servers')).rejects.toMatchObject({ kind: 'invalid-response' });
  });

  test('an error body that is not JSON leaves the body empty', async () => {
    installFakeFetch(() => new Response('Bad Gateway', { status: 502 }));
    await expect(api.get('/servers')).rejects.toMatchObject({ status: 502, body: null });
  });
});
