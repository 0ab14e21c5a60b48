// `api`: the one configured HTTP client for the REST API. Every request is
// authorised with a token valid for at least 45 s; a 401 renews the session
// once and retries; a failed renewal or a platform-wide ban ends the session.
import { restBase } from '../config';
import {
  API_ERROR_CODES,
  ApiError,
  isAbortError,
  readErrorBody,
  type ApiErrorBody,
} from './errors';
import { apiHooks } from './hooks';
import { getAccessToken, sharedRefresh } from './tokens';

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

export type QueryValue = string | number | boolean | null | undefined;

export interface RequestOptions {
  /** URL query parameters; null and undefined values are left out. */
  query?: Record<string, QueryValue>;
  /** The JSON body; left out when undefined. */
  body?: unknown;
  /** Extra headers. */
  headers?: Record<string, string>;
  /** Lets the caller cancel the request. */
  signal?: AbortSignal;
  /** `none` for calls whose answer is not read; `json` (default) otherwise. */
  response?: 'json' | 'none';
  /**
   * For the calls that create a session (sign-in, registration, handoff): a
   * 401 there is the answer to the credentials, not an expired session, so it
   * goes to the caller instead of renewing or ending the session.
   */
  signIn?: boolean;
}

const REQUEST_TOKEN_VALIDITY_SECONDS = 45;

export function buildUrl(path: string, query?: Record<string, QueryValue>): string {
  const search = new URLSearchParams();
  for (const [name, value] of Object.entries(query ?? {})) {
    if (value !== null && value !== undefined) search.append(name, String(value));
  }
  const queryText = search.toString();
  return `${restBase}${path}${queryText ? `?${queryText}` : ''}`;
}

/** Encodes one path segment taken from outside (ids, codes). */
export function segment(value: string): string {
  return encodeURIComponent(value);
}

let hardSignOutStarted = false;

async function endSession(reason: string): Promise<void> {
  // Several requests can fail together; the session ends once.
  if (hardSignOutStarted) return;
  hardSignOutStarted = true;
  console.warn(`[api] ${reason}: signing out`);
  const hooks = apiHooks();
  try {
    await hooks.stopRealtime();
  } catch (error) {
    console.warn('[api] stopping the realtime connection failed', error);
  }
  hooks.clearStoredSession();
  hooks.reloadClient();
}

async function platformBan(): Promise<void> {
  apiHooks().markRealtimeDisconnected();
  await endSession('the account is banned from the whole service');
}

function isPlatformBan(status: number, body: ApiErrorBody | null): boolean {
  return status === 403 && body?.code === API_ERROR_CODES.platformBanned;
}

async function send(
  method: HttpMethod,
  url: string,
  headers: Record<string, string>,
  options: RequestOptions,
): Promise<Response> {
  try {
    return await fetch(url, {
      method,
      headers,
      body: options.body === undefined ? undefined : JSON.stringify(options.body),
      signal: options.signal,
    });
  } catch (error) {
    if (isAbortError(error)) throw error;
    throw new ApiError('network', 0, null, { cause: error });
  }
}

async function readSuccess(response: Response, expect: 'json' | 'none'): Promise<unknown> {
  if (expect === 'none' || response.status === 204) return undefined;
  const text = await response.text();
  if (text.trim() === '') return undefined;
  try {
    return JSON.parse(text);
  } catch (error) {
    throw new ApiError('invalid-response', response.status, null, { cause: error });
  }
}

const never = new Promise<never>(() => undefined);

/** Sends one request to the REST API and returns the decoded answer (undefined when empty). */
export async function request(
  method: HttpMethod,
  path: string,
  options: RequestOptions = {},
): Promise<unknown> {
  const url = buildUrl(path, options.query);
  const headers: Record<string, string> = {
    ...options.headers,
    'Content-Type': 'application/json',
  };
  const token = await getAccessToken({ minValiditySeconds: REQUEST_TOKEN_VALIDITY_SECONDS });
  if (token) headers.Authorization = `Bearer ${token}`;

  let response = await send(method, url, headers, options);
  if (response.status === 401 && !options.signIn && !path.includes('/auth/refresh')) {
    const grant = await sharedRefresh(true);
    if (!grant) {
      void endSession('the session could not be renewed');
      // The caller's request never completes: the client is reloading.
      return never;
    }
    headers.Authorization = `Bearer ${grant.accessToken}`;
    response = await send(method, url, headers, options);
  }
  if (response.ok) return readSuccess(response, options.response ?? 'json');

  const body = await readErrorBody(response);
  if (isPlatformBan(response.status, body)) void platformBan();
  throw new ApiError('http', response.status, body);
}

/** Typed shorthands over `request`. The type parameter states what the endpoint answers. */
export const api = {
  request,
  get: <T>(path: string, options?: Omit<RequestOptions, 'body'>) =>
    request('GET', path, options) as Promise<T>,
  post: <T>(path: string, body?: unknown, options?: RequestOptions) =>
    request('POST', path, { ...options, body }) as Promise<T>,
  put: <T>(path: string, body?: unknown, options?: RequestOptions) =>
    request('PUT', path, { ...options, body }) as Promise<T>,
  patch: <T>(path: string, body?: unknown, options?: RequestOptions) =>
    request('PATCH', path, { ...options, body }) as Promise<T>,
  delete: <T>(path: string, options?: RequestOptions) =>
    request('DELETE', path, options) as Promise<T>,
};

/** Allows another hard sign-out (tests). */
export function resetSessionEndState(): void {
  hardSignOutStarted = false;
}
