import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { api, resetSessionEndState } from '../client';
import { ApiError } from '../errors';
import { installFakeFetch, json, makeToken, storeSession } from '../testSupport';
import { resetTokenState } from '../tokens';
import { conversationApi } from './conversation';
import { friendsApi } from './friends';
import { listOrEmpty } from './unoffered';

beforeEach(() => {
  localStorage.clear();
  resetTokenState();
  resetSessionEndState();
  storeSession(makeToken(3600));
});

afterEach(() => vi.unstubAllGlobals());

// A list of an area that a service may not offer, read through the fallback.
const loadExtras = () =>
  listOrEmpty(
    () => api.get<{ id: string }[]>('/extras'),
    (): { id: string }[] => [],
  );

describe('a list that the service may not offer', () => {
  test('is read as the service sends it', async () => {
    const body = [{ id: 'x1' }];
    const { calls } = installFakeFetch(() => json(200, body));
    await expect(loadExtras()).resolves.toEqual(body);
    expect(calls.map((call) => `${call.method} ${call.path}`)).toEqual(['GET /extras']);
  });

  test.each([
    ['with the route error body', { code: 'common.not_found', message: 'Not found' }],
    ['without a body', undefined],
  ])('is empty when the service does not offer it (404 %s)', async (_case, errorBody) => {
    installFakeFetch(() => json(404, errorBody));
    await expect(loadExtras()).resolves.toEqual([]);
  });

  test.each([
    ['a server error', () => json(500, { code: 'common.unexpected' }), 'http', 500],
    ['an unavailable service', () => json(503), 'http', 503],
    ['a refused request', () => json(400, { code: 'common.validation_failed' }), 'http', 400],
  ])('still fails on %s', async (_case, answer, kind, status) => {
    installFakeFetch(answer);
    const error: unknown = await loadExtras().then(
      () => null,
      (reason: unknown) => reason,
    );
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).kind).toBe(kind);
    expect((error as ApiError).status).toBe(status);
  });

  test('still fails when the service cannot be reached', async () => {
    installFakeFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    await expect(loadExtras()).rejects.toMatchObject({ kind: 'network', status: 0 });
  });
});

// The service offers the friends overview and the conversation list, so a
// 404 for either is a failure like any other rather than a silent empty list.
test.each([
  ['the friends overview', () => friendsApi.getOverview()],
  ['the conversation list', () => conversationApi.getAll()],
])('%s is no longer treated as unoffered on 404', async (_name, load) => {
  installFakeFetch(() => json(404, { code: 'common.not_found', message: 'Not found' }));
  await expect(load()).rejects.toMatchObject({ kind: 'http', status: 404 });
});

test('the conversation list is read as the service sends it', async () => {
  const body = [{ id: 'c1', type: 'direct', members: [], updatedAt: '2026-01-01T00:00:00Z' }];
  const { calls } = installFakeFetch(() => json(200, body));
  await expect(conversationApi.getAll()).resolves.toEqual(body);
  expect(calls.map((call) => `${call.method} ${call.path}`)).toEqual(['GET /conversations']);
});
