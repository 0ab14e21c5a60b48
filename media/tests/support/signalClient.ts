// A bare signalling client over a raw socket, for tests that must send what
// a well-behaved SDK never would.
import { randomBytes } from 'node:crypto';
import { request } from 'node:http';
import type { Socket } from 'node:net';
import {
  JoinRequest,
  SignalRequest,
  SignalResponse,
  WrappedJoinRequest,
  WrappedJoinRequest_Compression,
} from '@livekit/protocol';

export function joinRequestParam(join: JoinRequest = new JoinRequest()): string {
  const wrapped = new WrappedJoinRequest({
    joinRequest: join.toBinary(),
    compression: WrappedJoinRequest_Compression.NONE,
  });
  return Buffer.from(wrapped.toBinary()).toString('base64').replace(/\+/g, '-').replace(/\//g, '_');
}

type MessageValue<C> = Extract<SignalResponse['message'], { case: C }>['value'];

export type Upgrade = { status: number; body: string } | { status: 101; client: SignalClient };

/** Opens `/rtc/v1`; resolves with the refusal, or a connected client. */
export function openSignal(serverUrl: string, token: string, join?: JoinRequest): Promise<Upgrade> {
  const url = new URL(serverUrl.replace(/^ws/, 'http'));
  url.pathname = '/rtc/v1';
  url.searchParams.set('access_token', token);
  url.searchParams.set('join_request', joinRequestParam(join));
  return new Promise((resolve, reject) => {
    const req = request(url, {
      headers: {
        Connection: 'Upgrade',
        Upgrade: 'websocket',
        'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': randomBytes(16).toString('base64'),
      },
    });
    req.on('upgrade', (_res, socket, head) =>
      resolve({ status: 101, client: new SignalClient(socket, head) }),
    );
    req.on('response', (res) => {
      let body = '';
      res.on('data', (c: Buffer) => (body += c.toString()));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

export function maskedFrame(opcode: number, payload: Buffer, fin = true): Buffer {
  const mask = randomBytes(4);
  const len = payload.length;
  const head = len < 126 ? Buffer.from([(fin ? 0x80 : 0) | opcode, 0x80 | len]) : Buffer.alloc(4);
  if (len >= 126) {
    head[0] = (fin ? 0x80 : 0) | opcode;
    head[1] = 0x80 | 126;
    head.writeUInt16BE(len, 2);
  }
  const body = Buffer.alloc(len);
  for (let i = 0; i < len; i++) body[i] = payload[i] ^ mask[i & 3];
  return Buffer.concat([head, mask, body]);
}

export class SignalClient {
  readonly messages: SignalResponse[] = [];
  closeCode: number | null = null;
  private buffer = Buffer.alloc(0);
  private waiters: (() => void)[] = [];

  constructor(
    readonly socket: Socket,
    head: Buffer,
  ) {
    this.buffer = Buffer.from(head);
    socket.on('data', (chunk: Buffer) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.parse();
    });
    socket.on('close', () => {
      if (this.closeCode === null) this.closeCode = 1006;
      this.wake();
    });
    this.parse();
  }

  private parse(): void {
    while (this.buffer.length >= 2) {
      const opcode = this.buffer[0] & 0x0f;
      let len = this.buffer[1] & 0x7f;
      let off = 2;
      if (len === 126) {
        if (this.buffer.length < 4) return;
        len = this.buffer.readUInt16BE(2);
        off = 4;
      } else if (len === 127) {
        if (this.buffer.length < 10) return;
        len = Number(this.buffer.readBigUInt64BE(2));
        off = 10;
      }
      if (this.buffer.length < off + len) return;
      const payload = this.buffer.subarray(off, off + len);
      this.buffer = this.buffer.subarray(off + len);
      if (opcode === 0x2) this.messages.push(SignalResponse.fromBinary(payload));
      if (opcode === 0x8) this.closeCode = payload.length >= 2 ? payload.readUInt16BE(0) : 1005;
    }
    this.wake();
  }

  private wake(): void {
    const w = this.waiters;
    this.waiters = [];
    for (const f of w) f();
  }

  send(message: SignalRequest['message']): void {
    this.sendRaw(maskedFrame(0x2, Buffer.from(new SignalRequest({ message }).toBinary())));
  }

  sendRaw(bytes: Buffer): void {
    this.socket.write(bytes);
  }

  /** The first message (from the start) matching `pred`, waiting up to `ms`. */
  async next<C extends NonNullable<SignalResponse['message']['case']>>(
    kind: C,
    pred: (value: MessageValue<C>) => boolean = () => true,
    ms = 5000,
  ): Promise<MessageValue<C>> {
    const deadline = Date.now() + ms;
    for (;;) {
      for (const m of this.messages) {
        if (m.message.case !== kind) continue;
        const value = m.message.value as unknown as MessageValue<C>;
        if (pred(value)) return value;
      }
      if (Date.now() > deadline) throw new Error(`no ${kind} message arrived`);
      await new Promise<void>((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, 50);
      });
    }
  }

  has(kind: string): boolean {
    return this.messages.some((m) => m.message.case === kind);
  }

  async closed(ms = 5000): Promise<number> {
    const deadline = Date.now() + ms;
    while (this.closeCode === null) {
      if (Date.now() > deadline) throw new Error('connection stayed open');
      await new Promise((r) => setTimeout(r, 20));
    }
    return this.closeCode;
  }

  end(): void {
    this.socket.destroy();
  }
}
