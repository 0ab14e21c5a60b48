// A throwaway desktop session for the host tests that need one: a virtual X
// display (Xvfb), a private session bus and, on it, a real notification
// daemon (dunst). Everything is stopped again by `close`.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export interface DesktopSession {
  display: string;
  busAddress: string;
  env: Record<string, string>;
  /** Starts a program inside the session. */
  spawn(command: string, args: string[]): ChildProcess;
  close(): Promise<void>;
}

function firstLine(stream: NodeJS.ReadableStream, what: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), 15_000);
    createInterface({ input: stream }).once('line', (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
  });
}

async function stop(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}

export async function startDesktopSession(): Promise<DesktopSession> {
  const dir = mkdtempSync(join(tmpdir(), 'murvane-desktop-'));
  const children: ChildProcess[] = [];
  // Xvfb picks a free display and writes its number to fd 3.
  const xvfb = spawn(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    },
  );
  children.push(xvfb);
  const display = `:${await firstLine(xvfb.stdio[3] as NodeJS.ReadableStream, 'Xvfb')}`;
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  children.push(bus);
  const busAddress = await firstLine(bus.stdout!, 'the session bus');
  const env = {
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    XDG_RUNTIME_DIR: dir,
  };
  const spawnInside = (command: string, args: string[]) => {
    const child = spawn(command, args, {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    children.push(child);
    return child;
  };
  // Notifications stay until acted on, so the test can act on them.
  const config = join(dir, 'dunstrc');
  writeFileSync(config, '[global]\n    idle_threshold = 0\n[urgency_normal]\n    timeout = 0\n');
  spawnInside('dunst', ['-config', config]);
  return {
    display,
    busAddress,
    env,
    spawn: spawnInside,
    async close() {
      for (const child of children.reverse()) await stop(child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
