// The hub of the real service against hand-made WebSocket frames: each kind
// of protocol fault closes the offending connection with a close message
// that says why, while another connection keeps being served.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  RECORD_SEPARATOR,
  RawSocket,
  negotiate,
  registerUser,
  type Account,
} from './support/hubTools';
import { startService, type RunningService } from './support/service';

const MiB = 1024 * 1024;

describe('the hub against malformed input', () => {
  let service: RunningService;
  let account: Account;
  let bystander: RawSocket;
  let nextId = 0;

  const ping = async (socket: RawSocket) => {
    const invocationId = `p${++nextId}`;
    socket.sendMessage({ type: 1, invocationId, target: 'Ping', arguments: [] });
    assert.deepEqual(await socket.nextMessage(), { type: 3, invocationId });
  };

  before(async () => {
    service = await startService();
    account = await registerUser(service.origin, 'prober');
    bystander = await RawSocket.openHub(service.origin, account);
  });

  after(async () => {
    bystander?.destroy();
    await service?.stop();
  });

  const faults: { name: string; send: (socket: RawSocket) => void; error: RegExp }[] = [
    {
      name: 'invalid JSON',
      send: (socket) => socket.sendText('{"type":1,"target":' + RECORD_SEPARATOR),
      error: /not valid JSON/,
    },
    {
      name: 'an unknown message type',
      send: (socket) => socket.sendMessage({ type: 99 }),
      error: /Unknown message type: 99/,
    },
    {
      name: 'an invocation without arguments',
      send: (socket) => socket.sendMessage({ type: 1, target: 'Ping' }),
      error: /'arguments'/,
    },
    {
      name: 'no record separator within the size limit',
      send: (socket) => {
        // 1.5 MiB in small messages, never ended by a separator.
        const piece = 'x'.repeat(64 * 1024);
        for (let i = 0; i < 24; i += 1) socket.sendText(piece);
      },
      error: /record separator/,
    },
    {
      name: 'a 10 MiB frame',
      send: (socket) => socket.sendText(Buffer.alloc(10 * MiB, 0x61)),
      error: /larger than 1048576 bytes/,
    },
  ];

  for (const fault of faults) {
    test(`${fault.name} closes that connection only`, async () => {
      const socket = await RawSocket.openHub(service.origin, account);
      fault.send(socket);
      const close = await socket.nextMessage(10000);
      assert.equal(close.type, 7);
      assert.match(String(close.error), fault.error);
      assert.notEqual(close.allowReconnect, true);
      await socket.ended;
      assert.equal(socket.closeCode, 1000);
      await ping(bystander);
    });
  }

  test('an unsupported protocol is refused in the handshake', async () => {
    const token = await negotiate(service.origin, account.accessToken);
    const socket = await RawSocket.connect(
      service.origin,
      `/hubs/chat?id=${token}&access_token=${account.accessToken}`,
    );
    assert.equal(socket.status, 101);
    socket.sendText(JSON.stringify({ protocol: 'messagepack', version: 1 }) + RECORD_SEPARATOR);
    const answer = JSON.parse(await socket.nextRecord()) as { error?: string };
    assert.match(String(answer.error), /'messagepack' is not supported/);
    await socket.ended;
    await ping(bystander);
  });

  test('upgrades are refused without a valid token and connection token', async () => {
    const token = await negotiate(service.origin, account.accessToken);
    const cases: [string, number][] = [
      [`/hubs/chat?id=${token}`, 401],
      [`/hubs/chat?id=${token}&access_token=forged`, 401],
      [`/hubs/chat?id=unknown&access_token=${account.accessToken}`, 404],
    ];
    for (const [target, status] of cases) {
      const socket = await RawSocket.connect(service.origin, target);
      assert.equal(socket.status, status, target);
      socket.destroy();
    }
    // The token was not spent by the refused attempts; it works once.
    const first = await RawSocket.connect(
      service.origin,
      `/hubs/chat?id=${token}&access_token=${account.accessToken}`,
    );
    assert.equal(first.status, 101);
    const second = await RawSocket.connect(
      service.origin,
      `/hubs/chat?id=${token}&access_token=${account.accessToken}`,
    );
    assert.equal(second.status, 404);
    first.destroy();
    second.destroy();
  });
});

describe('the hub when the service stops', () => {
  test('tells connected clients it is going away and that they may come back', async () => {
    const service = await startService();
    try {
      const account = await registerUser(service.origin, 'stayer');
      const socket = await RawSocket.openHub(service.origin, account);
      const stopped = service.stop();
      const close = await socket.nextMessage(5000);
      assert.deepEqual(close, {
        type: 7,
        error: 'The service is shutting down.',
        allowReconnect: true,
      });
      await socket.ended;
      await stopped;
      assert.equal(service.process.exitCode, 0);
    } finally {
      await service.stop();
    }
  });
});
