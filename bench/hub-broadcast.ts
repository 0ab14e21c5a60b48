// Broadcast through the hub to thousands of connections: the members of one
// server, each connected with the official SignalR client and joined to the
// server and one of its text channels, while the members take turns posting
// into that channel over REST. Each message carries the monotonic clock reading of its
// sending, so every delivery gives a send-to-delivery latency. Beside it, in
// the same run and with the same clients, a floor: as many plain WebSocket
// connections fed by the plainest broadcast server (`net`, one frame written
// to every socket) with the same record.
//
// For every connection count, both targets run three phases:
//   single   events one at a time (the next once all have arrived): p50, p99
//   rate     a steady rate (100 a second) for some seconds: p50, p99, and the
//            deliveries a second reached against those offered
//   burst    events as fast as the sender gets them out: deliveries a second
// and the service's resident memory per connection (RSS with the
// connections open less RSS before, over the count).
//
//   node --import tsx bench/hub-broadcast.ts [connections] [rounds] [burst]
//
// connections is a comma-separated list (default 1000,5000). Environment:
// BENCH_MEMBERS (1000; with more connections than members each member has
// several), BENCH_RATE (100), BENCH_SECONDS (10), BENCH_WORKERS (receiving
// processes, 2), BENCH_WORLD_DIR (keeps the registered members there and
// reuses them on the next run; registering is slow by design of the password
// hash), BENCH_TARGETS (floor,hub; either alone), MURVANE_SERVICE_BIN (default build/service/murvane-service).
// The open-file limit is raised with prlimit when it is too low for the
// connection count (needs root, or run under a raised `ulimit -n`).
import { fork, spawnSync, type ChildProcess } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HubConnectionBuilder, LogLevel } from '@microsoft/signalr';
import { apiCall, registerAccount, sharedServer, type Grant } from '../e2e/support/accounts';
import { RECORD_SEPARATOR, startRawBroadcastServer } from '../e2e/support/hubTools';
import { startService, type RunningService } from '../e2e/support/service';
import { stamp, type FromWorker, type ToWorker, type WorkerSetup } from './hub-broadcast-protocol';
import { cloneAccounts } from './cloneAccounts';
import { processMemory } from './proc-memory';

function positive(name: string, value: string | undefined, fallback: number): number {
  if (value === undefined || value === '') return fallback;
  const number = Number(value);
  if (!Number.isInteger(number) || number < 1) {
    throw new Error(`${name} must be a whole number of at least 1, not "${value}"`);
  }
  return number;
}

const counts = (process.argv[2] ?? process.env.BENCH_CLIENTS ?? '1000,5000')
  .split(',')
  .map((entry) => positive('connections', entry.trim(), NaN));
const rounds = positive('rounds', process.argv[3] ?? process.env.BENCH_ROUNDS, 50);
const burst = positive('burst', process.argv[4] ?? process.env.BENCH_BURST, 100);
const memberCount = positive('BENCH_MEMBERS', process.env.BENCH_MEMBERS, 1000);
const rate = positive('BENCH_RATE', process.env.BENCH_RATE, 100);
const seconds = positive('BENCH_SECONDS', process.env.BENCH_SECONDS, 10);
const workerCount = positive('BENCH_WORKERS', process.env.BENCH_WORKERS, 2);
const targets = (process.env.BENCH_TARGETS ?? 'floor,hub').split(',').map((entry) => entry.trim());
for (const target of targets) {
  if (target !== 'floor' && target !== 'hub') {
    throw new Error(`BENCH_TARGETS lists floor and hub, not "${target}"`);
  }
}
const SERVICE_ARGS = [
  // Registration, sending and connecting far past what one person does.
  '--auth-rate-limit',
  '0',
  '--user-rate-limit',
  '0',
  '--access-token-ttl',
  '86400',
];
const FILLER = ' the quick brown fox jumps over the lazy dog';
const workerScript = fileURLToPath(new URL('./hub-broadcast-worker.ts', import.meta.url));

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function percentile(sorted: Float64Array | number[], p: number): number {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]!;
}

// ---------------------------------------------------------------- limits

function openFileLimit(pid: number | 'self'): { soft: number; hard: number } {
  const line = /^Max open files\s+(\S+)\s+(\S+)/m.exec(readFileSync(`/proc/${pid}/limits`, 'utf8'));
  const value = (text: string | undefined) => (text === 'unlimited' ? Infinity : Number(text));
  return { soft: value(line?.[1]), hard: value(line?.[2]) };
}

/** Raises this process's open-file limit (inherited by the service and workers) if it is short. */
function ensureOpenFiles(needed: number): void {
  if (openFileLimit('self').soft >= needed) return;
  const result = spawnSync(
    'prlimit',
    ['--pid', String(process.pid), `--nofile=${needed}:${needed}`],
    {
      encoding: 'utf8',
    },
  );
  const now = openFileLimit('self');
  if (now.soft < needed) {
    throw new Error(
      `${needed} open files are needed but the limit is ${now.soft} and prlimit could not raise it` +
        `${result.error ? ` (${result.error.message})` : result.stderr ? `: ${result.stderr.trim()}` : ''}; ` +
        `run under \`ulimit -n ${needed}\``,
    );
  }
}

// ---------------------------------------------------------------- the members

interface World {
  members: Grant[];
  sender: Grant;
  serverId: string;
  channelId: string;
  /** A NewMessage payload as a member receives it, for the floor's record. */
  sample: Record<string, unknown>;
}

/** Members past the first as copies of it, by user name, each with a handoff code. */
function cloneMembers(dir: string, template: Grant, count: number): Map<string, string> {
  const usernames = Array.from({ length: count - 1 }, (_, index) => `member${index + 1}`);
  const codes = cloneAccounts(
    dir,
    template,
    usernames.map((username) => ({ username, displayName: username })),
  );
  return new Map(usernames.map((username, index) => [username, codes[index]!]));
}

/** Prepares the members and their server once, in a data directory later runs copy. */
async function prepareWorld(dir: string): Promise<World> {
  const file = path.join(dir, 'bench-world.json');
  if (existsSync(file)) {
    const world = JSON.parse(readFileSync(file, 'utf8')) as World;
    if (world.members.length >= memberCount) return world;
    throw new Error(`${dir} holds ${world.members.length} members, fewer than ${memberCount}`);
  }
  const started = nowMs();
  let service = await startService({ dataDir: dir, args: SERVICE_ARGS });
  let sender: Grant;
  let first: Grant;
  try {
    sender = await registerAccount(service.origin, 'benchsender');
    first = await registerAccount(service.origin, 'member0');
  } finally {
    await service.stop();
  }
  const codes = cloneMembers(dir, first, memberCount);
  service = await startService({ dataDir: dir, args: SERVICE_ARGS });
  try {
    const members = [first];
    const names = [...codes.keys()];
    for (let i = 0; i < names.length; i += 16) {
      members.push(
        ...(await Promise.all(
          names.slice(i, i + 16).map(async (name) => {
            const response = await fetch(`${service.origin}/api/auth/handoff/exchange`, {
              method: 'POST',
              headers: { 'Content-Type': 'application/json' },
              body: JSON.stringify({ code: codes.get(name) }),
            });
            if (!response.ok) {
              throw new Error(`signing in ${name}: ${response.status} ${await response.text()}`);
            }
            return (await response.json()) as Grant;
          }),
        )),
      );
    }
    const { server, general } = await sharedServer(
      service.origin,
      sender,
      members,
      'Broadcast Room',
    );
    // One message as a member receives it.
    const listener = new HubConnectionBuilder()
      .withUrl(`${service.origin}/hubs/chat`, { accessTokenFactory: () => first.accessToken })
      .configureLogging(LogLevel.Warning)
      .build();
    const received = new Promise<Record<string, unknown>>((resolve) =>
      listener.on('NewMessage', (payload: Record<string, unknown>) => resolve(payload)),
    );
    await listener.start();
    await apiCall(service.origin, sender, 'POST', `/channels/${general.id}/messages`, {
      content: stamp(0, nowMs(), FILLER),
    });
    const sample = await received;
    await listener.stop();
    const world: World = { members, sender, serverId: server.id, channelId: general.id, sample };
    writeFileSync(file, JSON.stringify(world));
    console.log(`prepared ${memberCount} members in ${((nowMs() - started) / 1000).toFixed(0)} s`);
    return world;
  } finally {
    await service.stop();
  }
}

// ---------------------------------------------------------------- workers

type Report = Extract<FromWorker, { type: 'report' }>;

class Worker {
  private readonly inbox: FromWorker[] = [];
  private waiters: (() => void)[] = [];
  private exited = false;

  constructor(readonly child: ChildProcess) {
    child.on('message', (message: FromWorker) => {
      this.inbox.push(message);
      this.wake();
    });
    child.once('exit', () => {
      this.exited = true;
      this.wake();
    });
  }

  private wake(): void {
    const waiters = this.waiters;
    this.waiters = [];
    for (const wake of waiters) wake();
  }

  send(message: ToWorker): void {
    this.child.send(message);
  }

  /** The next message of one of the given types; others before it are dropped. */
  async next<T extends FromWorker['type']>(
    types: T[],
    timeoutMs: number,
  ): Promise<Extract<FromWorker, { type: T }> | null> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      while (this.inbox.length > 0) {
        const message = this.inbox.shift()!;
        if ((types as string[]).includes(message.type)) {
          return message as Extract<FromWorker, { type: T }>;
        }
      }
      const left = deadline - Date.now();
      if (this.exited || left <= 0) return null;
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }
}

class Pool {
  private constructor(private readonly workers: Worker[]) {}

  static async start(
    kind: WorkerSetup['kind'],
    origin: string,
    tokens: string[],
    world: Pick<World, 'serverId' | 'channelId'>,
  ): Promise<Pool> {
    const count = Math.min(workerCount, tokens.length);
    const workers = Array.from(
      { length: count },
      () =>
        new Worker(
          fork(workerScript, [], {
            execArgv: ['--import', 'tsx'],
            serialization: 'advanced',
            stdio: ['ignore', 'inherit', 'inherit', 'ipc'],
          }),
        ),
    );
    const pool = new Pool(workers);
    workers.forEach((worker, index) =>
      worker.send({
        type: 'setup',
        setup: {
          kind,
          origin,
          tokens: tokens.filter((_, i) => i % count === index),
          serverId: world.serverId,
          channelId: world.channelId,
        },
      }),
    );
    for (const worker of workers) {
      const answer = await worker.next(['ready', 'failed'], 600_000);
      if (answer?.type !== 'ready') {
        await pool.close();
        throw new Error(
          `a ${kind} worker could not open its connections: ${answer?.type === 'failed' ? answer.error : 'no answer'}`,
        );
      }
    }
    return pool;
  }

  async phase(id: number, eventsPerConnection: number): Promise<void> {
    for (const worker of this.workers)
      worker.send({ type: 'phase', phase: id, eventsPerConnection });
    for (const worker of this.workers) {
      if (!(await worker.next(['phase-set'], 30_000))) throw new Error('a worker did not answer');
    }
  }

  /** Waits until every worker has had all the phase's events, or the time is up. */
  async settle(timeoutMs: number): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    await Promise.all(
      this.workers.map((worker) => worker.next(['done'], Math.max(0, deadline - Date.now()))),
    );
  }

  async report(): Promise<Report[]> {
    for (const worker of this.workers) worker.send({ type: 'report' });
    const reports: Report[] = [];
    for (const worker of this.workers) {
      const report = await worker.next(['report'], 60_000);
      if (!report) throw new Error('a worker did not report');
      reports.push(report);
    }
    return reports;
  }

  async close(): Promise<void> {
    for (const worker of this.workers) {
      if (worker.child.connected) worker.send({ type: 'close' });
    }
    await Promise.all(
      this.workers.map(async (worker) => {
        await worker.next(['closed'], 30_000);
        if (worker.child.exitCode === null) worker.child.kill();
      }),
    );
  }
}

// ---------------------------------------------------------------- measuring

/** What sends one event to every connection, stamped with the phase and the time. */
interface Sender {
  /** Sends one event; resolves when the sender may count it as sent. */
  emit(phase: number): Promise<void>;
  /** Largest number of events in flight at once during a burst. */
  burstParallel: number;
  /** Round-trip times of the sending calls, if they are calls. */
  callTimes: number[];
  failures: number;
}

interface PhaseResult {
  phase: string;
  p50: number;
  p99: number;
  perSecond: number;
  offered: number | null;
  lost: number;
  closed: number;
  callP50: number | null;
  callP99: number | null;
  serviceCpuMs: number | null;
  failures: number;
}

let nextPhaseId = 1;

function cpuMs(pid: number | undefined): number | null {
  if (pid === undefined) return null;
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime, in clock ticks (100 a second on Linux).
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;
  } catch {
    return null;
  }
}

async function runPhase(
  pool: Pool,
  sender: Sender,
  name: string,
  events: number,
  connections: number,
  drive: (id: number) => Promise<number>,
  timeoutMs: number,
  servicePid?: number,
): Promise<{ result: PhaseResult; reports: Report[] }> {
  const id = nextPhaseId++;
  await pool.phase(id, events);
  sender.callTimes = [];
  const failuresBefore = sender.failures;
  const cpuBefore = cpuMs(servicePid);
  const started = nowMs();
  await drive(id);
  await pool.settle(timeoutMs);
  const cpuAfter = cpuMs(servicePid);
  const reports = await pool.report();
  const all = new Float64Array(reports.reduce((n, r) => n + r.latencies.length, 0));
  let at = 0;
  for (const report of reports) {
    all.set(report.latencies, at);
    at += report.latencies.length;
  }
  all.sort();
  const delivered = reports.reduce((n, r) => n + r.delivered, 0);
  const last = Math.max(...reports.map((r) => r.lastAt));
  const calls = [...sender.callTimes].sort((a, b) => a - b);
  return {
    reports,
    result: {
      phase: name,
      p50: percentile(all, 50),
      p99: percentile(all, 99),
      perSecond: delivered / ((last - started) / 1000),
      offered: null,
      lost: events * connections - delivered,
      closed: reports.reduce((n, r) => n + r.closed, 0),
      callP50: calls.length > 0 ? percentile(calls, 50) : null,
      callP99: calls.length > 0 ? percentile(calls, 99) : null,
      serviceCpuMs: cpuBefore !== null && cpuAfter !== null ? cpuAfter - cpuBefore : null,
      failures: sender.failures - failuresBefore,
    },
  };
}

async function measure(
  pool: Pool,
  sender: Sender,
  connections: number,
  label: string,
  servicePid?: number,
): Promise<PhaseResult[]> {
  const results: PhaseResult[] = [];
  // Progress on stderr; the table at the end.
  const report = (result: PhaseResult) => {
    results.push(result);
    process.stderr.write(
      `  ${connections} ${label} ${result.phase}: p50 ${result.p50.toFixed(1)} ms, p99 ${result.p99.toFixed(1)} ms, ` +
        `${Math.round(result.perSecond)} deliveries/s, ${result.lost} lost, ${result.failures} failed sends\n`,
    );
  };
  // Warm up.
  await runPhase(
    pool,
    sender,
    'warm',
    3,
    connections,
    async (id) => {
      for (let i = 0; i < 3; i += 1) await sender.emit(id);
      return 3;
    },
    30_000,
  );

  // One at a time.
  const singles: Float64Array[] = [];
  const singleCalls: number[] = [];
  let lost = 0;
  let closed = 0;
  let cpu = 0;
  let failures = 0;
  for (let round = 0; round < rounds; round += 1) {
    const { result, reports } = await runPhase(
      pool,
      sender,
      'single',
      1,
      connections,
      async (id) => {
        await sender.emit(id);
        return 1;
      },
      10_000,
      servicePid,
    );
    for (const report of reports) singles.push(report.latencies);
    singleCalls.push(...sender.callTimes);
    lost += result.lost;
    closed = result.closed;
    cpu += result.serviceCpuMs ?? 0;
    failures += result.failures;
  }
  const all = Float64Array.from(singles.flatMap((part) => Array.from(part))).sort();
  singleCalls.sort((a, b) => a - b);
  report({
    phase: 'single',
    p50: percentile(all, 50),
    p99: percentile(all, 99),
    perSecond: NaN,
    offered: null,
    lost,
    closed,
    callP50: singleCalls.length > 0 ? percentile(singleCalls, 50) : null,
    callP99: singleCalls.length > 0 ? percentile(singleCalls, 99) : null,
    serviceCpuMs: servicePid ? cpu : null,
    failures,
  });

  // A steady rate, sent on schedule whether or not earlier events have arrived.
  const events = rate * seconds;
  const steady = await runPhase(
    pool,
    sender,
    `rate ${rate}/s`,
    events,
    connections,
    async (id) => {
      const started = nowMs();
      const pending: Promise<void>[] = [];
      for (let i = 0; i < events; i += 1) {
        const wait = started + (i * 1000) / rate - nowMs();
        if (wait > 1) await sleep(wait);
        pending.push(sender.emit(id));
      }
      await Promise.all(pending);
      return events;
    },
    seconds * 1000 + 60_000,
    servicePid,
  );
  steady.result.offered = rate * connections;
  report(steady.result);

  // As fast as the sender gets them out.
  const fast = await runPhase(
    pool,
    sender,
    `burst ${burst}`,
    burst,
    connections,
    async (id) => {
      const inFlight = new Set<Promise<void>>();
      for (let i = 0; i < burst; i += 1) {
        while (inFlight.size >= sender.burstParallel) await Promise.race(inFlight);
        const sent: Promise<void> = sender.emit(id).finally(() => inFlight.delete(sent));
        inFlight.add(sent);
      }
      await Promise.all(inFlight);
      return burst;
    },
    120_000,
    servicePid,
  );
  report(fast.result);
  return results;
}

/**
 * Posts as the members in turn: the service lets one user send only one
 * message a second, so a rate of a hundred takes a hundred senders or more.
 */
function hubSender(service: RunningService, world: World): Sender {
  let turn = 0;
  const sender: Sender = {
    burstParallel: 8,
    callTimes: [],
    failures: 0,
    emit: async (phase) => {
      const member = world.members[turn++ % memberCount]!;
      const sentAt = nowMs();
      try {
        const response = await fetch(`${service.origin}/api/channels/${world.channelId}/messages`, {
          method: 'POST',
          headers: {
            Authorization: `Bearer ${member.accessToken}`,
            'Content-Type': 'application/json',
          },
          body: JSON.stringify({ content: stamp(phase, sentAt, FILLER) }),
        });
        await response.arrayBuffer();
        if (!response.ok) sender.failures += 1;
      } catch {
        sender.failures += 1;
      }
      sender.callTimes.push(nowMs() - sentAt);
    },
  };
  return sender;
}

// ---------------------------------------------------------------- main

interface Row {
  connections: number;
  target: string;
  result: PhaseResult;
}

function serviceRssKiB(service: RunningService): number {
  return processMemory(service.process.pid!)?.rssKiB ?? NaN;
}

/** The floor: the same clients on plain WebSockets, fed the same record by a `net` server. */
async function runFloor(
  connections: number,
  tokens: string[],
  sample: Record<string, unknown>,
  rows: Row[],
): Promise<void> {
  const floor = await startRawBroadcastServer();
  const pool = await Pool.start('raw', `http://127.0.0.1:${floor.port}`, tokens, {
    serverId: '',
    channelId: '',
  });
  while (floor.clients < connections) await sleep(5);
  const floorSender: Sender = {
    burstParallel: 1,
    callTimes: [],
    failures: 0,
    emit: async (phase) => {
      const record =
        JSON.stringify({
          type: 1,
          target: 'NewMessage',
          arguments: [{ ...sample, content: stamp(phase, nowMs(), FILLER) }],
        }) + RECORD_SEPARATOR;
      floor.broadcast(record);
    },
  };
  try {
    for (const result of await measure(pool, floorSender, connections, 'floor')) {
      rows.push({ connections, target: 'floor (raw WebSockets)', result });
    }
  } finally {
    await pool.close();
    await floor.close();
  }
}

/** The members on the hub, with the service on a copy of the prepared data. */
async function runHub(
  connections: number,
  tokens: string[],
  world: World,
  worldDir: string,
  rows: Row[],
  memory: string[],
): Promise<void> {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'murvane-bench-data-'));
  cpSync(worldDir, dataDir, { recursive: true });
  const service = await startService({ dataDir, args: SERVICE_ARGS });
  try {
    await fetch(`${service.origin}/api/health`);
    await sleep(1000);
    const rssBefore = serviceRssKiB(service);
    const pool = await Pool.start('hub', service.origin, tokens, world);
    await sleep(2000);
    const rssOpen = serviceRssKiB(service);
    try {
      const sender = hubSender(service, world);
      for (const result of await measure(pool, sender, connections, 'hub', service.process.pid)) {
        rows.push({ connections, target: 'hub (SignalR, members)', result });
      }
    } finally {
      const rssAfter = serviceRssKiB(service);
      memory.push(
        `${String(connections).padStart(6)} connections: service RSS ${(rssBefore / 1024).toFixed(1)} MiB before, ` +
          `${(rssOpen / 1024).toFixed(1)} MiB with them open ` +
          `(${((rssOpen - rssBefore) / connections).toFixed(1)} KiB per connection), ` +
          `${(rssAfter / 1024).toFixed(1)} MiB after the phases`,
      );
      await pool.close();
    }
  } finally {
    await service.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

async function main(): Promise<void> {
  ensureOpenFiles(Math.max(...counts) * 2 + 1024);
  const keep = process.env.BENCH_WORLD_DIR;
  const worldDir = keep ?? mkdtempSync(path.join(tmpdir(), 'murvane-bench-world-'));
  const rows: Row[] = [];
  const memory: string[] = [];
  try {
    const world = targets.includes('hub') ? await prepareWorld(worldDir) : null;
    // What a member receives; a look-alike when the service is not run.
    const sample = world?.sample ?? {
      id: '3b9f6c1e-7a2d-4e8b-9c0f-5d1a2b3c4d5e',
      channelId: '0f8fad5b-d9cb-469f-a165-70867728950e',
      authorId: '6f1c2a9e-0000-4000-8000-000000000000',
      authorUsername: 'benchsender',
      authorDisplayName: 'benchsender',
      content: '',
      createdAt: new Date().toISOString(),
      attachments: [],
      reactions: [],
    };
    for (const connections of counts) {
      // Connection i belongs to member i modulo the member count.
      const tokens = Array.from(
        { length: connections },
        (_, i) => world?.members[i % memberCount]!.accessToken ?? '',
      );
      if (targets.includes('floor')) await runFloor(connections, tokens, sample, rows);
      if (world) await runHub(connections, tokens, world, worldDir, rows, memory);
    }
  } finally {
    if (!keep) rmSync(worldDir, { recursive: true, force: true });
  }

  console.log(
    `\nbroadcast to the members of one server (${memberCount} members), ${workerCount} receiving processes; ` +
      `single: ${rounds} events one at a time; rate: ${rate}/s for ${seconds} s; burst: ${burst} events`,
  );
  const header = [
    'conns',
    'target',
    'phase',
    'p50 ms',
    'p99 ms',
    'deliveries/s',
    'offered/s',
    'lost',
    'closed',
    'failed sends',
    'POST p50/p99 ms',
    'svc CPU ms/event',
  ];
  const eventsOf = (phase: string) =>
    phase === 'single' ? rounds : phase.startsWith('rate') ? rate * seconds : burst;
  const table = rows.map(({ connections, target, result }) => [
    String(connections),
    target,
    result.phase,
    result.p50.toFixed(2),
    result.p99.toFixed(2),
    Number.isNaN(result.perSecond) ? '-' : Math.round(result.perSecond).toString(),
    result.offered === null ? '-' : result.offered.toString(),
    String(result.lost),
    String(result.closed),
    String(result.failures),
    result.callP50 === null ? '-' : `${result.callP50.toFixed(1)}/${result.callP99!.toFixed(1)}`,
    result.serviceCpuMs === null ? '-' : (result.serviceCpuMs / eventsOf(result.phase)).toFixed(1),
  ]);
  const widths = header.map((h, i) => Math.max(h.length, ...table.map((row) => row[i]!.length)));
  for (const row of [header, ...table]) {
    console.log(
      row
        .map((cell, i) => (i < 3 ? cell.padEnd(widths[i]!) : cell.padStart(widths[i]!)))
        .join('  '),
    );
  }
  console.log('');
  for (const line of memory) console.log(line);
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
