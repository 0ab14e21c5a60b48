// Starts the repository's media server (media/) as a child process on a free
// port, for tests that need real voice and video.
import { spawn, type ChildProcess } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

export interface MediaServerHandle {
  /** `ws://127.0.0.1:<port>`: the URL clients connect to. */
  url: string;
  process: ChildProcess;
  /** Everything the server printed, for diagnosing a failed test. */
  output(): string;
  stop(): Promise<void>;
}

const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export async function startMediaServer(options: {
  apiKey: string;
  apiSecret: string;
  webhookUrl?: string;
}): Promise<MediaServerHandle> {
  const args = ['--import', 'tsx', join(repoRoot, 'media/src/main.ts'), '--listen', '127.0.0.1:0'];
  if (options.webhookUrl) args.push('--webhook-url', options.webhookUrl);
  const child = spawn(process.execPath, args, {
    cwd: repoRoot,
    // The secret goes through the environment, never the command line.
    env: {
      ...process.env,
      MURVANE_MEDIA_API_KEY: options.apiKey,
      MURVANE_MEDIA_API_SECRET: options.apiSecret,
      // The server exits when this pipe closes, so a crashed test leaves no server behind.
      MURVANE_MEDIA_EXIT_WITH_STDIN: '1',
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let output = '';
  const url = await new Promise<string>((resolve, reject) => {
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      if (process.env.MURVANE_MEDIA_LOG) process.stderr.write(chunk);
      const m = /listening on (ws:\/\/[^\s]+)/.exec(output);
      if (m) resolve(m[1]);
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', (chunk: Buffer) => {
      output += chunk.toString();
      if (process.env.MURVANE_MEDIA_LOG) process.stderr.write(chunk);
    });
    child.once('exit', (code) => reject(new Error(`media server exited with ${code}:\n${output}`)));
  });
  return {
    url,
    process: child,
    output: () => output,
    stop: () =>
      new Promise<void>((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        child.once('exit', () => {
          clearTimeout(timer);
          resolve();
        });
        child.kill('SIGTERM');
      }),
  };
}
