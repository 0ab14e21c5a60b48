// Hub connections last no longer than the sign-in behind them, seen with the
// official SignalR client against the real service: a revoked session (one,
// all others, a refresh token used twice) or a banned account closes them at
// once without a reconnect, an expired access token closes them with leave to
// reconnect, and a connection token is good only for the user who negotiated
// it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  HubConnectionBuilder,
  HubConnectionState,
  LogLevel,
  type HubConnection,
} from '@microsoft/signalr';
import {
  apiCall,
  registerAccount,
  sharedServer,
  TEST_PASSWORD,
  type Grant,
} from './support/accounts';
import { negotiate, RawSocket, RECORD_SEPARATOR } from './support/hubTools';
import { startService, type RunningService } from './support/service';

const WAIT_MS = 5000;
/** The service looks sessions up again every 10 s (bans are written behind its back). */
const SESSION_CHECK_WAIT_MS = 20000;

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function until(what: string, check: () => boolean, timeoutMs = WAIT_MS): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

function within<T>(what: string, promise: Promise<T>, timeoutMs = WAIT_MS): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeoutMs);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/** A hub connection and what it has seen. */
interface Watched {
  connection: HubConnection;
  /** Contents of the NewMessage events received. */
  messages: string[];
  revoked: number;
  reconnecting: (Error | undefined)[];
  reconnected: number;
  closed: Promise<Error | undefined>;
}

const open: HubConnection[] = [];

async function watch(origin: string, token: () => string | Promise<string>): Promise<Watched> {
  const connection = new HubConnectionBuilder()
    .withUrl(`${origin}/hubs/chat`, { accessTokenFactory: token })
    .withAutomaticReconnect([0, 200, 500])
    .configureLogging(LogLevel.None)
    .build();
  open.push(connection);
  const watched: Watched = {
    connection,
    messages: [],
    revoked: 0,
    reconnecting: [],
    reconnected: 0,
    closed: new Promise((resolve) => connection.onclose(resolve)),
  };
  connection.on('NewMessage', (message: { content?: unknown }) => {
    watched.messages.push(String(message.content));
  });
  connection.on('PlatformAccessRevoked', () => {
    watched.revoked += 1;
  });
  connection.onreconnecting((error) => watched.reconnecting.push(error));
  connection.onreconnected(() => {
    watched.reconnected += 1;
  });
  await connection.start();
  return watched;
}

async function stopAll(): Promise<void> {
  await Promise.all(open.splice(0).map((connection) => connection.stop().catch(() => undefined)));
}

/** Another sign-in of an account: a second session. */
async function login(origin: string, username: string): Promise<Grant> {
  const response = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ identifier: username, password: TEST_PASSWORD }),
  });
  assert.equal(response.status, 200, await response.clone().text());
  return (await response.json()) as Grant;
}

async function refresh(origin: string, refreshToken: string): Promise<Response> {
  return fetch(`${origin}/api/auth/refresh`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ token: refreshToken }),
  });
}

async function sessionId(origin: string, grant: Grant): Promise<string> {
  const sessions = await apiCall<{ id: string; isCurrent: boolean }[]>(
    origin,
    grant,
    'GET',
    '/auth/sessions',
  );
  const current = sessions.find((session) => session.isCurrent);
  assert.ok(current, 'the session lists itself');
  return current.id;
}

/** The connection was told its access is over and closed for good. */
async function assertRevoked(watched: Watched, errorPattern: RegExp, timeoutMs = WAIT_MS) {
  const error = await within('the close of a revoked connection', watched.closed, timeoutMs);
  assert.ok(error instanceof Error, 'closed with an error');
  assert.match(error.message, errorPattern);
  assert.equal(watched.revoked, 1, 'PlatformAccessRevoked came before the close');
  assert.equal(watched.connection.state, HubConnectionState.Disconnected);
  // A reconnect would have started at once (the first delay is 0).
  await sleep(300);
  assert.deepEqual(watched.reconnecting, [], 'no reconnect attempt');
}

describe('hub connections of ended sessions', () => {
  let service: RunningService;
  let poster: Grant;
  let serverId: string;
  let general: { id: string };
  let sent = 0;

  before(async () => {
    // The suite signs in and refreshes more often than the per-address limit
    // allows; that limit is not what it tests.
    service = await startService({ args: ['--auth-rate-limit', '0'] });
    poster = await registerAccount(service.origin, 'poster');
    const shared = await sharedServer(service.origin, poster, [], 'Sessions');
    serverId = shared.server.id;
    general = shared.general;
  });

  after(async () => {
    await stopAll();
    await service?.stop();
  });

  /** A new member of the shared server; the account's first session. */
  const member = async (username: string): Promise<Grant> => {
    const grant = await registerAccount(service.origin, username);
    const invite = await apiCall<{ code: string }>(
      service.origin,
      poster,
      'POST',
      `/servers/${serverId}/invites`,
      {},
    );
    await apiCall(service.origin, grant, 'POST', `/invites/${invite.code}/join`);
    return grant;
  };

  /** Posts a message and waits until every `seeing` connection has it. */
  const post = async (seeing: Watched[]): Promise<string> => {
    sent += 1;
    const content = `message ${sent}`;
    await apiCall(service.origin, poster, 'POST', `/channels/${general.id}/messages`, { content });
    await until(`"${content}" to arrive`, () =>
      seeing.every((watched) => watched.messages.includes(content)),
    );
    return content;
  };

  const connect = (grant: Grant) => watch(service.origin, () => grant.accessToken);

  test('revoking one session closes its connection, and only its', async () => {
    const gone = await member('onegone');
    const kept = await login(service.origin, 'onegone');
    const goneHub = await connect(gone);
    const keptHub = await connect(kept);
    await post([goneHub, keptHub]);

    const id = await sessionId(service.origin, gone);
    await apiCall(service.origin, kept, 'DELETE', `/auth/sessions/${id}`);
    await assertRevoked(goneHub, /session has ended/);

    const later = await post([keptHub]);
    await sleep(200);
    assert.ok(!goneHub.messages.includes(later), 'nothing reaches the revoked session');
    assert.equal(keptHub.revoked, 0);
    assert.equal(keptHub.connection.state, HubConnectionState.Connected);
  });

  test('signing out every other session closes their connections', async () => {
    const first = await member('othersgone');
    const second = await login(service.origin, 'othersgone');
    const kept = await login(service.origin, 'othersgone');
    const hubs = [await connect(first), await connect(second)];
    const keptHub = await connect(kept);
    await post([...hubs, keptHub]);

    const answer = await apiCall<{ revokedCount: number }>(
      service.origin,
      kept,
      'POST',
      '/auth/sessions/revoke-others',
      {},
    );
    assert.equal(answer.revokedCount, 2);
    for (const watched of hubs) await assertRevoked(watched, /session has ended/);
    const later = await post([keptHub]);
    await sleep(200);
    for (const watched of hubs) assert.ok(!watched.messages.includes(later));
  });

  test('a refresh token used twice ends its session and its connection', async () => {
    const stolen = await member('reused');
    const kept = await login(service.origin, 'reused');
    const stolenHub = await connect(stolen);
    const keptHub = await connect(kept);

    assert.equal((await refresh(service.origin, stolen.refreshToken)).status, 200);
    const reuse = await refresh(service.origin, stolen.refreshToken);
    assert.equal(reuse.status, 401);
    assert.equal(((await reuse.json()) as { code: string }).code, 'auth.refresh_token_invalid');
    await assertRevoked(stolenHub, /session has ended/);

    const later = await post([keptHub]);
    await sleep(200);
    assert.ok(!stolenHub.messages.includes(later));
  });

  test('a platform ban closes every connection of the account', async () => {
    const banned = await member('banned');
    const second = await login(service.origin, 'banned');
    const bystander = await member('bystander');
    const hubs = [await connect(banned), await connect(second)];
    const bystanderHub = await connect(bystander);
    await post([...hubs, bystanderHub]);

    // Bans are written to the database by the operator, not through the API.
    execFileSync('sqlite3', [
      '-cmd',
      '.timeout 5000',
      path.join(service.dataDir, 'murvane.db'),
      `UPDATE users SET platform_banned_at = '2026-01-01T00:00:00.000Z' WHERE id = '${banned.user.id}'`,
    ]);
    for (const watched of hubs) {
      await assertRevoked(watched, /banned platform-wide/, SESSION_CHECK_WAIT_MS);
    }
    const later = await post([bystanderHub]);
    for (const watched of hubs) assert.ok(!watched.messages.includes(later));
    assert.equal(bystanderHub.connection.state, HubConnectionState.Connected);
  });

  test("a stranger cannot use another user's connection token, nor spend it", async () => {
    const owner = await registerAccount(service.origin, 'tokenowner');
    const stranger = await registerAccount(service.origin, 'stranger');
    const token = await negotiate(service.origin, owner.accessToken);
    const target = (grant: Grant) =>
      `/hubs/chat?id=${encodeURIComponent(token)}&access_token=${encodeURIComponent(grant.accessToken)}`;

    for (let attempt = 0; attempt < 2; attempt += 1) {
      const refused = await RawSocket.connect(service.origin, target(stranger));
      assert.equal(refused.status, 403);
      refused.destroy();
    }
    const accepted = await RawSocket.connect(service.origin, target(owner));
    try {
      assert.equal(accepted.status, 101);
      accepted.sendText(JSON.stringify({ protocol: 'json', version: 1 }) + RECORD_SEPARATOR);
      assert.equal(await accepted.nextRecord(), '{}');
    } finally {
      accepted.destroy();
    }
    // Spent now, for everyone.
    const again = await RawSocket.connect(service.origin, target(owner));
    assert.equal(again.status, 404);
    again.destroy();
  });
});

describe('hub connections of expired access tokens', () => {
  const TTL_SECONDS = 3;
  let service: RunningService;

  before(async () => {
    service = await startService({
      args: ['--access-token-ttl', String(TTL_SECONDS), '--auth-rate-limit', '0'],
    });
  });

  after(async () => {
    await stopAll();
    await service?.stop();
  });

  test('are closed after a grace and come back with a new token', async () => {
    let grant = await registerAccount(service.origin, 'renewer');
    let issuedAt = Date.now();
    let tokensGiven = 0;
    // Like the client: renew the access token when it is not fresh.
    const token = async () => {
      if (Date.now() - issuedAt > 1000) {
        const renewed = await refresh(service.origin, grant.refreshToken);
        assert.equal(renewed.status, 200);
        grant = (await renewed.json()) as Grant;
        issuedAt = Date.now();
      }
      tokensGiven += 1;
      return grant.accessToken;
    };
    const opened = Date.now();
    const watched = await watch(service.origin, token);
    const givenAtStart = tokensGiven;

    await until('the hub to close the connection', () => watched.reconnecting.length > 0, 15000);
    // The token lived 3 s; the connection outlived it by its grace.
    assert.ok(Date.now() - opened >= TTL_SECONDS * 1000, 'not closed before the token expired');
    const error = watched.reconnecting[0];
    assert.ok(error instanceof Error);
    assert.match(error.message, /expired/);
    await until('the reconnect', () => watched.reconnected > 0, 10000);
    assert.ok(tokensGiven > givenAtStart, 'the reconnect asked for a new token');
    assert.equal(watched.connection.state, HubConnectionState.Connected);
    assert.equal(await watched.connection.invoke('Ping'), undefined);
    assert.equal(watched.revoked, 0);
  });
});
