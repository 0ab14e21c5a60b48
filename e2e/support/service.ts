// Starts the real reference service for a test run: a fresh data directory,
// a free loopback port, the built web client as its web root.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

export const repoRoot = path.resolve(import.meta.dirname, '..', '..');

export interface RunningService {
  origin: string;
  process: ChildProcess;
  dataDir: string;
  logs: string[];
  stop(): Promise<void>;
}

export interface StartServiceOptions {
  args?: string[];
  dataDir?: string;
  port?: number;
}

/** The service program the tests run: MURVANE_SERVICE_BIN, or the one in build/. */
export function serviceBinary(): string {
  return (
    process.env.MURVANE_SERVICE_BIN ?? path.join(repoRoot, 'build', 'service', 'murvane-service')
  );
}

export async function startService(options: StartServiceOptions = {}): Promise<RunningService> {
  const binary = serviceBinary();
  const webRoot = process.env.MURVANE_WEB_ROOT ?? path.join(repoRoot, 'client', 'dist');
  const ownsDataDir = options.dataDir === undefined;
  const dataDir = options.dataDir ?? mkdtempSync(path.join(tmpdir(), 'murvane-e2e-'));
  const child = spawn(
    binary,
    [
      '--listen',
      `127.0.0.1:${options.port ?? 0}`,
      '--data-dir',
      dataDir,
      '--web-root',
      webRoot,
      ...(options.args ?? []),
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const logs: string[] = [];
  createInterface({ input: child.stderr! }).on('line', (line) => logs.push(line));

  const origin = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`service did not start:\n${logs.join('\n')}`)),
      20000,
    );
    createInterface({ input: child.stdout! }).on('line', (line) => {
      logs.push(line);
      const match = /listening on (http:\/\/\S+)/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]!);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`service exited with ${code}:\n${logs.join('\n')}`));
    });
  });

  return {
    origin,
    process: child,
    dataDir,
    logs,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      if (ownsDataDir) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
