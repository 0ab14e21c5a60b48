// The realtime hub of the real service, driven by the official SignalR
// client: negotiation, invocations, keep-alive, refused tokens, typing relay
// and reconnecting after the service restarts.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  HubConnectionBuilder,
  HubConnectionState,
  LogLevel,
  type HubConnection,
} from '@microsoft/signalr';
import { RawSocket, registerUser, type Account } from './support/hubTools';
import { startService, type RunningService } from './support/service';

// The service build of this repository unless one is named.
const SOME_ID = '0f8fad5b-d9cb-469f-a165-70867728950e';

interface Options {
  token: () => string;
  reconnectDelays?: number[];
  serverTimeoutMs?: number;
  keepAliveMs?: number;
}

function hubConnection(origin: string, options: Options): HubConnection {
  const builder = new HubConnectionBuilder()
    .withUrl(`${origin}/hubs/chat`, { accessTokenFactory: options.token })
    .configureLogging(LogLevel.None);
  if (options.reconnectDelays) builder.withAutomaticReconnect(options.reconnectDelays);
  if (options.serverTimeoutMs) builder.withServerTimeout(options.serverTimeoutMs);
  if (options.keepAliveMs) builder.withKeepAliveInterval(options.keepAliveMs);
  return builder.build();
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

describe('the hub with the official SignalR client', () => {
  let service: RunningService;
  let alice: Account;
  const connections: HubConnection[] = [];

  const connect = async (options: Omit<Options, 'token'> & { token?: () => string } = {}) => {
    const connection = hubConnection(service.origin, {
      token: () => alice.accessToken,
      ...options,
    });
    connections.push(connection);
    await connection.start();
    return connection;
  };

  before(async () => {
    service = await startService();
    alice = await registerUser(service.origin, 'alice');
  });

  after(async () => {
    await Promise.all(connections.map((connection) => connection.stop()));
    await service?.stop();
  });

  test('negotiate needs a bearer token', async () => {
    const refused = await fetch(`${service.origin}/hubs/chat/negotiate?negotiateVersion=1`, {
      method: 'POST',
    });
    assert.equal(refused.status, 401);
    const accepted = await fetch(`${service.origin}/hubs/chat/negotiate?negotiateVersion=1`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${alice.accessToken}` },
    });
    assert.equal(accepted.status, 200);
    const body = (await accepted.json()) as Record<string, unknown>;
    assert.equal(body.negotiateVersion, 1);
    assert.equal(typeof body.connectionToken, 'string');
    assert.deepEqual(body.availableTransports, [
      { transport: 'WebSockets', transferFormats: ['Text'] },
    ]);
  });

  test('connects, answers Ping and reports errors as failed invocations', async () => {
    const connection = await connect();
    assert.equal(connection.state, HubConnectionState.Connected);
    assert.equal(await connection.invoke('Ping'), undefined);
    await assert.rejects(connection.invoke('NoSuchMethod'), /Unknown hub method 'NoSuchMethod'/);
    await assert.rejects(connection.invoke('JoinServer', 42), /must be a UUID/);
    // A server the user is not a member of (here: none exists) is refused.
    await assert.rejects(connection.invoke('JoinServer', SOME_ID), /cannot join this server/);
    // Fire-and-forget calls get no answer and do not disturb the connection.
    await connection.send('NoSuchMethod');
    assert.equal(await connection.invoke('Ping'), undefined);
    assert.equal(connection.state, HubConnectionState.Connected);
  });

  test('refuses a forged token', async () => {
    const connection = hubConnection(service.origin, { token: () => 'not.a.token' });
    await assert.rejects(connection.start(), /401|Unauthorized/);
    assert.equal(connection.state, HubConnectionState.Disconnected);
  });

  test('keeps an idle connection alive with its own pings', async () => {
    // The client gives up after 17 s of silence and pings only once a
    // minute; only the hub's pings (every 15 s) keep it connected.
    const connection = await connect({ serverTimeoutMs: 17000, keepAliveMs: 60000 });
    let lost = false;
    connection.onclose(() => (lost = true));
    const raw = await RawSocket.openHub(service.origin, alice);
    try {
      const pings: number[] = [];
      const started = Date.now();
      while (Date.now() - started < 20000) {
        const record = await raw.nextRecord(20000 - (Date.now() - started)).catch(() => null);
        if (record === null) break;
        if ((JSON.parse(record) as { type: number }).type === 6) pings.push(Date.now() - started);
      }
      assert.ok(pings.length >= 1, 'the hub pings an idle connection');
      assert.ok(pings[0]! >= 14000 && pings[0]! <= 17000, `first ping after ${pings[0]} ms`);
      assert.equal(lost, false);
      assert.equal(connection.state, HubConnectionState.Connected);
      assert.equal(await connection.invoke('Ping'), undefined);
    } finally {
      raw.destroy();
    }
  });
});

describe('expired tokens', () => {
  let service: RunningService;

  before(async () => {
    service = await startService({ args: ['--access-token-ttl', '1'] });
  });
  after(async () => service?.stop());

  test('are refused at negotiation', async () => {
    const account = await registerUser(service.origin, 'brief');
    await sleep(2100);
    const connection = hubConnection(service.origin, { token: () => account.accessToken });
    await assert.rejects(connection.start(), /401|Unauthorized/);
  });
});

describe('typing relay between users', () => {
  let service: RunningService;
  const connections: HubConnection[] = [];

  before(async () => {
    // Group membership comes from servers and conversations; this instance
    // opens every group so that the relay itself is what is tested.
    service = await startService({ args: ['--hub-open-groups'] });
  });
  after(async () => {
    await Promise.all(connections.map((connection) => connection.stop()));
    await service?.stop();
  });

  test('relays typing to the others in the group with the typist’s names', async () => {
    const alice = await registerUser(service.origin, 'typist');
    const bob = await registerUser(service.origin, 'reader');
    const open = async (account: Account) => {
      const connection = hubConnection(service.origin, { token: () => account.accessToken });
      connections.push(connection);
      await connection.start();
      return connection;
    };
    const [typist, reader] = await Promise.all([open(alice), open(bob)]);
    const seen: unknown[] = [];
    const seenBySelf: unknown[] = [];
    reader.on('TypingStarted', (entry) => seen.push(entry));
    reader.on('ConversationTypingStarted', (entry) => seen.push(entry));
    typist.on('TypingStarted', (entry) => seenBySelf.push(entry));
    for (const connection of [typist, reader]) {
      await connection.invoke('JoinChannel', SOME_ID);
      await connection.invoke('JoinConversation', SOME_ID);
    }
    await typist.invoke('StartTyping', SOME_ID);
    await typist.invoke('StartConversationTyping', SOME_ID);
    const deadline = Date.now() + 5000;
    while (seen.length < 2 && Date.now() < deadline) await sleep(20);
    assert.deepEqual(seen, [
      { channelId: SOME_ID, userId: alice.userId, username: 'typist', displayName: 'typist' },
      {
        conversationId: SOME_ID,
        userId: alice.userId,
        username: 'typist',
        displayName: 'typist',
      },
    ]);
    assert.deepEqual(seenBySelf, []);
    // After leaving, nothing more arrives.
    await reader.invoke('LeaveChannel', SOME_ID);
    await typist.invoke('StartTyping', SOME_ID);
    await reader.invoke('Ping');
    assert.equal(seen.length, 2);
  });
});

describe('a service restart', () => {
  test('is survived by automatic reconnect on the same port', async () => {
    const dataDir = mkdtempSync(path.join(tmpdir(), 'murvane-hub-restart-'));
    let service = await startService({ dataDir });
    const port = Number(new URL(service.origin).port);
    const account = await registerUser(service.origin, 'stayer');
    const connection = hubConnection(service.origin, {
      token: () => account.accessToken,
      reconnectDelays: [0, 500, 1000, 1000, 2000, 2000, 2000],
    });
    try {
      await connection.start();
      const reconnecting = new Promise<void>((resolve) =>
        connection.onreconnecting(() => resolve()),
      );
      const reconnected = new Promise<string | undefined>((resolve) =>
        connection.onreconnected((id) => resolve(id)),
      );
      const firstId = connection.connectionId;
      await service.stop();
      await reconnecting;
      service = await startService({ dataDir, port });
      const newId = await reconnected;
      assert.equal(connection.state, HubConnectionState.Connected);
      assert.notEqual(newId, firstId);
      assert.equal(await connection.invoke('Ping'), undefined);
    } finally {
      await connection.stop();
      await service.stop();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
