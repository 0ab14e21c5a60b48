// Accounts for browser tests: registered through the REST API, and pages that
// open signed in as one of them (the session is put where the client keeps it).
import type { Browser, BrowserContext, Page } from 'playwright-core';

export const TEST_PASSWORD = 'a long enough password';

export interface Grant {
  user: { id: string; username: string; displayName: string; email?: string };
  accessToken: string;
  refreshToken: string;
}

async function json<T>(response: Response): Promise<T> {
  const text = await response.text();
  if (!response.ok) throw new Error(`${response.status} ${response.url}: ${text}`);
  return JSON.parse(text) as T;
}

/** Registers a fresh account, accepting every required agreement. */
export async function registerAccount(origin: string, username: string): Promise<Grant> {
  const catalog = await json<{
    documents: { slug: string; version: string; requiredForRegistration?: boolean }[];
  }>(await fetch(`${origin}/api/legal/catalog`));
  return json<Grant>(
    await fetch(`${origin}/api/auth/register`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        username,
        displayName: username,
        email: `${username}@example.test`,
        password: TEST_PASSWORD,
        acceptedLegalDocuments: catalog.documents
          .filter((document) => document.requiredForRegistration)
          .map(({ slug, version }) => ({ slug, version })),
      }),
    }),
  );
}

/** A REST call as the given account; the parsed body, or the error thrown with its body. */
export async function apiCall<T>(
  origin: string,
  grant: Grant,
  method: string,
  path: string,
  body?: unknown,
): Promise<T> {
  const response = await fetch(`${origin}/api${path}`, {
    method,
    headers: {
      Authorization: `Bearer ${grant.accessToken}`,
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (response.status === 204) return undefined as T;
  return json<T>(response);
}

/** An English browser context. */
export function englishContext(browser: Browser): Promise<BrowserContext> {
  return browser.newContext({ locale: 'en-US', viewport: { width: 1400, height: 900 } });
}

/** A page in its own context that opens the client signed in as `grant`. */
export async function signedInPage(browser: Browser, origin: string, grant: Grant): Promise<Page> {
  const context = await englishContext(browser);
  const page = await context.newPage();
  // Any page of the origin will do to reach its storage; the health check is the smallest.
  await page.goto(`${origin}/api/health`);
  await page.evaluate((session: Grant) => {
    window.localStorage.setItem('accessToken', session.accessToken);
    window.localStorage.setItem('refreshToken', session.refreshToken);
    window.localStorage.setItem('user', JSON.stringify(session.user));
  }, grant);
  await page.goto(`${origin}/`);
  return page;
}

export interface ServerRecord {
  id: string;
  name: string;
}

export interface ChannelRecord {
  id: string;
  name: string;
  type: string;
}

/**
 * A new server of `owner` that every one of `members` joined by invite, with
 * the general text channel every new server has.
 */
export async function sharedServer(
  origin: string,
  owner: Grant,
  members: Grant[],
  name: string,
): Promise<{ server: ServerRecord; general: ChannelRecord }> {
  const server = await apiCall<ServerRecord>(origin, owner, 'POST', '/servers', { name });
  const invite = await apiCall<{ code: string }>(
    origin,
    owner,
    'POST',
    `/servers/${server.id}/invites`,
    {},
  );
  for (const member of members) {
    await apiCall(origin, member, 'POST', `/invites/${invite.code}/join`);
  }
  const channels = await apiCall<ChannelRecord[]>(
    origin,
    owner,
    'GET',
    `/servers/${server.id}/channels`,
  );
  const general = channels.find((entry) => entry.type === 'text' && entry.name === 'general');
  if (!general) throw new Error(`server ${server.id} has no general text channel`);
  return { server, general };
}
