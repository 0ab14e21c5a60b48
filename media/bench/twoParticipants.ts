// Prints the media server's figures with two browser participants: join
// time, and the server's CPU while forwarding their audio, then audio and
// simulcast video. `node --import tsx media/bench/twoParticipants.ts [seconds]`
import { readFileSync } from 'node:fs';
import { startMediaServer } from '../../e2e/support/media';
import {
  API_KEY,
  API_SECRET,
  call,
  launchMediaBrowser,
  mintToken,
  openPage,
  serveTestPage,
  waitFor,
  writeToneWav,
} from '../tests/support/harness';

const seconds = Number(process.argv[2] ?? 20);
const ticksPerSecond = 100;

function cpuTicks(pid: number): number {
  // utime and stime, fields 14 and 15 of /proc/<pid>/stat (after the command name).
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

function rssMb(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)![1]) / 1024;
}

async function cpuOver(pid: number, s: number): Promise<number> {
  const before = cpuTicks(pid);
  await new Promise((r) => setTimeout(r, s * 1000));
  return ((cpuTicks(pid) - before) / ticksPerSecond / s) * 100;
}

const server = await startMediaServer({ apiKey: API_KEY, apiSecret: API_SECRET });
const pid = server.process.pid!;
const site = await serveTestPage();
const browsers = [
  await launchMediaBrowser(writeToneWav(site.dir, 440)),
  await launchMediaBrowser(writeToneWav(site.dir, 1000)),
];
try {
  const [a, b] = [await openPage(browsers[0], site), await openPage(browsers[1], site)];
  const joins: number[] = [];
  for (let round = 0; round < 5; round++) {
    const r = await call(a, 'join', server.url, await mintToken('ada', { room: `bench-${round}` }));
    joins.push(r.ms);
    await call(a, 'leave');
  }
  joins.sort((x, y) => x - y);
  console.log(
    `join (connect until the room is usable), 5 rounds: median ${joins[2].toFixed(0)} ms, max ${joins[4].toFixed(0)} ms`,
  );

  await call(a, 'join', server.url, await mintToken('ada', { room: 'bench' }));
  await call(b, 'join', server.url, await mintToken('linus', { room: 'bench' }));
  console.log(`idle room of two: ${(await cpuOver(pid, 5)).toFixed(1)} % of a core`);
  await call(a, 'publishMicrophone');
  await call(b, 'publishMicrophone');
  await waitFor('audio both ways', async () => {
    const x = await call(a, 'spectrum', 'linus', 1000);
    const y = await call(b, 'spectrum', 'ada', 440);
    return x !== null && y !== null && x.db > -60 && y.db > -60;
  });
  console.log(
    `two microphones: ${(await cpuOver(pid, seconds)).toFixed(1)} % of a core, RSS ${rssMb(pid).toFixed(0)} MB`,
  );
  await call(a, 'publishCamera');
  await call(b, 'publishCamera');
  await waitFor(
    'video both ways',
    async () =>
      (await call(a, 'videoWidth', 'linus')) > 0 && (await call(b, 'videoWidth', 'ada')) > 0,
  );
  console.log(
    `two microphones and two simulcast cameras (640x480): ${(await cpuOver(pid, seconds)).toFixed(1)} % of a core, RSS ${rssMb(pid).toFixed(0)} MB`,
  );
} finally {
  for (const br of browsers) await br.close();
  await site.close();
  await server.stop();
}
