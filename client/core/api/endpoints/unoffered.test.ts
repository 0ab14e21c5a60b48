import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { resetSessionEndState } from '../client';
import { ApiError } from '../errors';
import { installFakeFetch, json, makeToken, storeSession } from '../testSupport';
import { resetTokenState } from '../tokens';
import { conversationApi } from './conversation';
import { friendsApi } from './friends';

beforeEach(() => {
  localStorage.clear();
  resetTokenState();
  resetSessionEndState();
  storeSession(makeToken(3600));
});

afterEach(() => vi.unstubAllGlobals());

const summaries = [{ id: 'c1' }];

describe.each([['conversations', '/conversations', () => conversationApi.getAll(), summaries, []]])(
  'the %s list',
  (_name, path, load, body, empty) => {
    test('is read as the service sends it', async () => {
      const { calls } = installFakeFetch(() => json(200, body));
      await expect(load()).resolves.toEqual(body);
      expect(calls.map((call) => `${call.method} ${call.path}`)).toEqual([`GET ${path}`]);
    });

    test.each([
      ['with the route error body', { code: 'common.not_found', message: 'Not found' }],
      ['without a body', undefined],
    ])('is empty when the service does not offer it (404 %s)', async (_case, errorBody) => {
      installFakeFetch(() => json(404, errorBody));
      await expect(load()).resolves.toEqual(empty);
    });

    test.each([
      ['a server error', () => json(500, { code: 'common.unexpected' }), 'http', 500],
      ['an unavailable service', () => json(503), 'http', 503],
      ['a refused request', () => json(400, { code: 'common.validation_failed' }), 'http', 400],
    ])('still fails on %s', async (_case, answer, kind, status) => {
      installFakeFetch(answer);
      const error: unknown = await load().then(
        () => null,
        (reason: unknown) => reason,
      );
      expect(error).toBeInstanceOf(ApiError);
      expect((error as ApiError).kind).toBe(kind);
      expect((error as ApiError).status).toBe(status);
    });

    test('still fails when the service cannot be reached', async () => {
      installFakeFetch(() => Promise.reject(new TypeError('Failed to fetch')));
      await expect(load()).rejects.toMatchObject({ kind: 'network', status: 0 });
    });
  },
);

// The service offers the friends overview, so a 404 for it is a failure like
// any other and the caller shows no friends rather than a silent empty list.
test('the friends overview is no longer treated as unoffered on 404', async () => {
  installFakeFetch(() => json(404, { code: 'common.not_found', message: 'Not found' }));
  await expect(friendsApi.getOverview()).rejects.toMatchObject({ kind: 'http', status: 404 });
});
