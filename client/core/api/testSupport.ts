// A scripted stand-in for `fetch` used by the tests of the REST client and
// of the views that call it.
import { vi } from 'vitest';
import { restBase } from '../config';

export interface RecordedCall {
  method: string;
  /** Path below the REST base, without the query. */
  path: string;
  query: Record<string, string>;
  headers: Headers;
  /** The decoded JSON body, or undefined when none was sent. */
  body: unknown;
  /** The bearer token sent, or null. */
  token: string | null;
}

export type FakeAnswer = Response | Promise<Response>;
export type FakeRoute = (call: RecordedCall) => FakeAnswer;

export function json(status: number, body?: unknown): Response {
  return new Response(body === undefined ? null : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

/** Replaces `fetch`; every call is recorded and answered by `route`. */
export function installFakeFetch(route: FakeRoute) {
  const calls: RecordedCall[] = [];
  const fake = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input));
    const headers = new Headers(init.headers);
    const authorization = headers.get('Authorization');
    const call: RecordedCall = {
      method: init.method ?? 'GET',
      path: url.href.startsWith(restBase)
        ? url.pathname.slice(new URL(restBase).pathname.length)
        : url.href,
      query: Object.fromEntries(url.searchParams.entries()),
      headers,
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
      token: authorization?.startsWith('Bearer ') ? authorization.slice('Bearer '.length) : null,
    };
    calls.push(call);
    return route(call);
  });
  vi.stubGlobal('fetch', fake);
  return { calls, fake };
}

function base64Url(text: string): string {
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** A JSON Web Token that expires `secondsFromNow` seconds from now. */
export function makeToken(secondsFromNow: number, label = 'token'): string {
  const exp = Math.floor(Date.now() / 1000) + secondsFromNow;
  return `${base64Url('{"alg":"HS256"}')}.${base64Url(JSON.stringify({ exp, sub: label }))}.sig`;
}

export const TEST_USER = {
  id: '00000000-0000-4000-8000-000000000001',
  username: 'alex',
  displayName: 'Alex',
  email: 'alex@example.test',
  avatarUrl: null,
  bannerUrl: null,
  aboutMe: null,
  pronouns: null,
  status: 'online' as const,
  isPlatformAdmin: false,
  allowDirectMessagesFromNonFriends: true,
};

export function grantBody(accessToken: string, refreshToken = 'refresh-2') {
  return { user: TEST_USER, accessToken, refreshToken };
}

/** Puts a session into local storage as an earlier sign-in would have. */
export function storeSession(accessToken: string, refreshToken: string | null = 'refresh-1'): void {
  localStorage.setItem('accessToken', accessToken);
  if (refreshToken !== null) localStorage.setItem('refreshToken', refreshToken);
  localStorage.setItem('user', JSON.stringify(TEST_USER));
}
