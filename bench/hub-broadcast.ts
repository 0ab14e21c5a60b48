// Broadcast through the hub: N official SignalR clients in one channel group,
// one more client typing into it. Reports send-to-delivery latency (p50,
// p99) one event at a time, and deliveries per second for a burst, next to a
// floor measured in the same run: the same clients' count of plain WebSocket
// connections fed by the plainest broadcast server (`net`, one frame written
// to every socket).
//
//   node --import tsx bench/hub-broadcast.ts [clients] [rounds] [burst]
//
// Service binary: MURVANE_SERVICE_BIN (default build/service/murvane-service).
// The service runs with --hub-open-groups (loopback only), which opens every
// group and lets typing calls through without their rate limit.
import { performance } from 'node:perf_hooks';
import { HubConnectionBuilder, LogLevel, type HubConnection } from '@microsoft/signalr';
import {
  RECORD_SEPARATOR,
  RawSocket,
  registerUser,
  startRawBroadcastServer,
} from '../e2e/support/hubTools';
import { startService } from '../e2e/support/service';

const clients = Number(process.argv[2] ?? process.env.BENCH_CLIENTS ?? 100);
const rounds = Number(process.argv[3] ?? process.env.BENCH_ROUNDS ?? 200);
const burst = Number(process.argv[4] ?? process.env.BENCH_BURST ?? 200);
const CHANNEL = '0f8fad5b-d9cb-469f-a165-70867728950e';

interface Result {
  name: string;
  p50: number;
  p99: number;
  perSecond: number;
}

function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]!;
}

/** A target that delivers one event to every receiver when `send` is called. */
interface Target {
  name: string;
  /** Called by receivers for each delivery. */
  setOnDelivery(handler: () => void): void;
  send(): void;
}

async function measure(target: Target): Promise<Result> {
  let delivered = 0;
  let waiting: (() => void) | null = null;
  let expected = 0;
  let sentAt = 0;
  const latencies: number[] = [];
  let recordLatency = false;
  target.setOnDelivery(() => {
    delivered += 1;
    if (recordLatency) latencies.push(performance.now() - sentAt);
    if (delivered >= expected && waiting) {
      const wake = waiting;
      waiting = null;
      wake();
    }
  });
  const sendAndWait = (count: number, timeoutMs: number) =>
    new Promise<void>((resolve, reject) => {
      delivered = 0;
      expected = clients * count;
      const timer = setTimeout(
        () => reject(new Error(`${target.name}: ${delivered}/${expected} delivered`)),
        timeoutMs,
      );
      waiting = () => {
        clearTimeout(timer);
        resolve();
      };
      sentAt = performance.now();
      for (let i = 0; i < count; i += 1) target.send();
    });

  // Warm up, then one event at a time for latency.
  await sendAndWait(5, 10000);
  recordLatency = true;
  for (let i = 0; i < rounds; i += 1) await sendAndWait(1, 10000);
  recordLatency = false;
  // A burst for throughput.
  const started = performance.now();
  await sendAndWait(burst, 60000);
  const seconds = (performance.now() - started) / 1000;
  latencies.sort((a, b) => a - b);
  return {
    name: target.name,
    p50: percentile(latencies, 50),
    p99: percentile(latencies, 99),
    perSecond: (clients * burst) / seconds,
  };
}

async function hubTarget(): Promise<{ target: Target; close: () => Promise<void> }> {
  const service = await startService({ args: ['--hub-open-groups'] });
  const sender = await registerUser(service.origin, 'bench-sender');
  const receiver = await registerUser(service.origin, 'bench-receiver');
  const open = async (token: string) => {
    const connection = new HubConnectionBuilder()
      .withUrl(`${service.origin}/hubs/chat`, { accessTokenFactory: () => token })
      .configureLogging(LogLevel.Warning)
      .build();
    await connection.start();
    return connection;
  };
  const receivers: HubConnection[] = [];
  for (let i = 0; i < clients; i += 20) {
    const batch = await Promise.all(
      Array.from({ length: Math.min(20, clients - i) }, () => open(receiver.accessToken)),
    );
    for (const connection of batch) await connection.invoke('JoinChannel', CHANNEL);
    receivers.push(...batch);
  }
  const typist = await open(sender.accessToken);
  let onDelivery: () => void = () => undefined;
  for (const connection of receivers) connection.on('TypingStarted', () => onDelivery());
  return {
    target: {
      name: `hub (${clients} SignalR clients)`,
      setOnDelivery: (handler) => (onDelivery = handler),
      send: () => void typist.send('StartTyping', CHANNEL),
    },
    close: async () => {
      await Promise.all([...receivers, typist].map((connection) => connection.stop()));
      await service.stop();
    },
  };
}

async function floorTarget(): Promise<{ target: Target; close: () => Promise<void> }> {
  const server = await startRawBroadcastServer();
  const sockets: RawSocket[] = [];
  for (let i = 0; i < clients; i += 1) {
    sockets.push(await RawSocket.connect(`http://127.0.0.1:${server.port}`, '/'));
  }
  while (server.clients < clients) await new Promise((resolve) => setTimeout(resolve, 5));
  // The same record a hub receiver gets, give or take the ids.
  const record =
    JSON.stringify({
      type: 1,
      target: 'TypingStarted',
      arguments: [
        {
          channelId: CHANNEL,
          userId: '6f1c2a9e-0000-4000-8000-000000000000',
          username: 'bench-sender',
          displayName: 'bench-sender',
        },
      ],
    }) + RECORD_SEPARATOR;
  let onDelivery: () => void = () => undefined;
  for (const socket of sockets) {
    socket.onRecord = (text) => {
      // Parsed like the SignalR client parses each record.
      JSON.parse(text);
      onDelivery();
    };
  }
  return {
    target: {
      name: `floor (${clients} raw WebSockets)`,
      setOnDelivery: (handler) => (onDelivery = handler),
      send: () => server.broadcast(record),
    },
    close: async () => {
      for (const socket of sockets) socket.destroy();
      await server.close();
    },
  };
}

async function main(): Promise<void> {
  const results: Result[] = [];
  for (const make of [floorTarget, hubTarget]) {
    const { target, close } = await make();
    try {
      results.push(await measure(target));
    } finally {
      await close();
    }
  }
  console.log(
    `broadcast to ${clients} clients: ${rounds} single events for latency, a burst of ${burst} for throughput`,
  );
  console.log(
    'target'.padEnd(34) + 'p50 ms'.padStart(9) + 'p99 ms'.padStart(9) + 'deliveries/s'.padStart(14),
  );
  for (const result of results) {
    console.log(
      result.name.padEnd(34) +
        result.p50.toFixed(2).padStart(9) +
        result.p99.toFixed(2).padStart(9) +
        Math.round(result.perSecond).toString().padStart(14),
    );
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
