// One worker process of bench/hub-broadcast.ts: holds a share of the
// receiving connections (official SignalR clients on the hub, or plain
// WebSockets on the floor server) so that the clients themselves are spread
// over the machine's cores. Every event carries the monotonic clock reading
// of its sending; the clock is the same in every process, so each worker
// takes send-to-delivery latencies on its own and hands them back in bulk.
import { HubConnectionBuilder, LogLevel, type HubConnection } from '@microsoft/signalr';
import { RawSocket } from '../e2e/support/hubTools';
import {
  STAMP_PATTERN,
  type FromWorker,
  type ToWorker,
  type WorkerSetup,
} from './hub-broadcast-protocol';

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

let setup: WorkerSetup | null = null;
let hubConnections: HubConnection[] = [];
let rawSockets: RawSocket[] = [];
let closed = 0;

// The phase being measured.
let phase = 0;
let expected = 0;
let delivered = 0;
let latencies: number[] = [];
let lastAt = 0;
let stray = 0;

function reply(message: FromWorker): void {
  process.send!(message);
}

function onEvent(text: string): void {
  const match = STAMP_PATTERN.exec(text);
  if (!match || Number(match[1]) !== phase) {
    stray += 1;
    return;
  }
  const at = nowMs();
  latencies.push(at - Number(match[2]));
  lastAt = at;
  delivered += 1;
  if (delivered === expected) reply({ type: 'done', phase });
}

async function openHub(token: string): Promise<HubConnection> {
  const connection = new HubConnectionBuilder()
    .withUrl(`${setup!.origin}/hubs/chat`, { accessTokenFactory: () => token })
    .configureLogging(LogLevel.None)
    .build();
  connection.on('NewMessage', (message: { content?: string }) => onEvent(message.content ?? ''));
  connection.onclose(() => {
    closed += 1;
  });
  await connection.start();
  // As the client does on opening a server and a channel.
  await connection.invoke('JoinServer', setup!.serverId);
  await connection.invoke('JoinChannel', setup!.channelId);
  return connection;
}

async function openRaw(): Promise<RawSocket> {
  const socket = await RawSocket.connect(setup!.origin, '/');
  // Parsed like the SignalR client parses each record.
  socket.onRecord = (text) => {
    const record = JSON.parse(text) as { arguments: { content: string }[] };
    onEvent(record.arguments[0]!.content);
  };
  void socket.ended.then(() => {
    closed += 1;
  });
  return socket;
}

async function open(): Promise<void> {
  const { kind, tokens } = setup!;
  // A few at a time: the service answers negotiation and upgrades on few threads.
  const parallel = 25;
  for (let i = 0; i < tokens.length; i += parallel) {
    const slice = tokens.slice(i, i + parallel);
    if (kind === 'hub') hubConnections.push(...(await Promise.all(slice.map(openHub))));
    else rawSockets.push(...(await Promise.all(slice.map(() => openRaw()))));
  }
}

process.on('message', (message: ToWorker) => {
  switch (message.type) {
    case 'setup':
      setup = message.setup;
      open().then(
        () => reply({ type: 'ready', connections: hubConnections.length + rawSockets.length }),
        (error: unknown) => reply({ type: 'failed', error: String(error) }),
      );
      break;
    case 'phase':
      phase = message.phase;
      expected = message.eventsPerConnection * (hubConnections.length + rawSockets.length);
      delivered = 0;
      latencies = [];
      lastAt = 0;
      stray = 0;
      reply({ type: 'phase-set', phase });
      break;
    case 'report':
      reply({
        type: 'report',
        phase,
        delivered,
        expected,
        latencies: Float64Array.from(latencies),
        lastAt,
        stray,
        closed,
      });
      break;
    case 'close':
      Promise.all(hubConnections.map((connection) => connection.stop()))
        .catch(() => undefined)
        .finally(() => {
          for (const socket of rawSockets) socket.destroy();
          hubConnections = [];
          rawSockets = [];
          reply({ type: 'closed' });
          process.disconnect();
        });
      break;
  }
});
