import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { resetTextTables, setTextTables } from '../i18n';
import { api, resetSessionEndState } from './client';
import { ApiError } from './errors';
import { getApiErrorText } from './errorText';
import { installFakeFetch, json, makeToken, storeSession } from './testSupport';
import { resetTokenState } from './tokens';

const EN = {
  'errors.api.messages.rate_limited':
    'You are sending messages too fast. Try again in {retryAfterSeconds} seconds.',
  'errors.api.invites.already_member': 'You are already a member of this server.',
  'errors.common.unexpected': 'An unexpected error occurred.',
  'errors.common.network': 'The server could not be reached. Check your connection and try again.',
  'chat.sendFailed': 'The message could not be sent.',
  'test.withName': 'Could not save {name}.',
};

beforeEach(() => {
  localStorage.clear();
  resetTokenState();
  resetSessionEndState();
  setTextTables({ en: EN, tr: {} });
  storeSession(makeToken(3600));
});

afterEach(() => {
  resetTextTables();
  vi.unstubAllGlobals();
});

async function failureOf(answer: () => Response | Promise<Response>): Promise<unknown> {
  installFakeFetch(answer);
  return api.post('/channels/c1/messages', { content: 'hi' }).catch((error: unknown) => error);
}

describe('failure text', () => {
  test('a known code fills its placeholders from the metadata', async () => {
    const error = await failureOf(() =>
      json(429, {
        code: 'messages.rate_limited',
        message: 'slow down',
        metadata: { retryAfterSeconds: 7 },
      }),
    );
    expect(getApiErrorText(error, 'chat.sendFailed')).toBe(
      'You are sending messages too fast. Try again in 7 seconds.',
    );
  });

  test('an unknown code shows the caller fallback', async () => {
    const error = await failureOf(() => json(400, { code: 'messages.brand_new_code' }));
    expect(getApiErrorText(error, 'chat.sendFailed')).toBe('The message could not be sent.');
  });

  test('no answer at all shows the network text whatever the fallback', async () => {
    const error = await failureOf(() => Promise.reject(new TypeError('Failed to fetch')));
    expect(getApiErrorText(error, 'chat.sendFailed')).toBe(EN['errors.common.network']);
    expect(getApiErrorText(error)).toBe(EN['errors.common.network']);
  });

  test('a failure without a body and without a fallback is the unexpected text', async () => {
    const error = await failureOf(() => new Response('oops', { status: 500 }));
    expect(getApiErrorText(error)).toBe('An unexpected error occurred.');
  });

  test('the fallback gets the caller parameters', () => {
    expect(getApiErrorText(new Error('boom'), 'test.withName', { name: 'Alex' })).toBe(
      'Could not save Alex.',
    );
  });

  test('a metadata value that is not a number goes in as text', () => {
    const error = new ApiError('http', 429, {
      code: 'messages.rate_limited',
      metadata: { retryAfterSeconds: '12' },
    });
    expect(getApiErrorText(error)).toContain('in 12 seconds');
  });

  test('a code known only in the Turkish table still wins over the fallback', () => {
    setTextTables({ en: EN, tr: { 'errors.api.server.vanity_taken': 'Bu özel kod kullanımda.' } });
    const error = new ApiError('http', 409, { code: 'server.vanity_taken' });
    expect(getApiErrorText(error, 'chat.sendFailed')).toBe('Bu özel kod kullanımda.');
  });
});
