// Client of the host's test control socket (MURVANE_TEST_CONTROL_SOCKET):
// one command per line, one JSON answer per line.
import { connect, type Socket } from 'node:net';
import { join } from 'node:path';

export function controlSocketPath(home: string): string {
  return join(home, 'control.sock');
}

export class HostControl {
  private buffered = '';
  private readonly waiting: { resolve: (line: string) => void; reject: (e: Error) => void }[] = [];

  private constructor(private readonly socket: Socket) {
    socket.setEncoding('utf8');
    socket.on('data', (chunk: string) => {
      this.buffered += chunk;
      let newline = this.buffered.indexOf('\n');
      while (newline >= 0) {
        const line = this.buffered.slice(0, newline);
        this.buffered = this.buffered.slice(newline + 1);
        this.waiting.shift()?.resolve(line);
        newline = this.buffered.indexOf('\n');
      }
    });
    socket.on('close', () => {
      for (const waiter of this.waiting.splice(0)) {
        waiter.reject(new Error('the test control socket closed'));
      }
    });
  }

  static async connect(path: string, timeoutMs = 15_000): Promise<HostControl> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const socket = await new Promise<Socket>((resolve, reject) => {
          const attempt = connect(path, () => resolve(attempt));
          attempt.once('error', reject);
        });
        return new HostControl(socket);
      } catch (error) {
        if (Date.now() > deadline) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  send<T = unknown>(command: string): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      this.waiting.push({ resolve: (line) => resolve(JSON.parse(line) as T), reject });
      this.socket.write(`${command}\n`);
    });
  }

  close(): void {
    this.socket.destroy();
  }
}
