// Tools for driving the hub by hand: accounts to connect as, negotiation,
// and a small WebSocket client and server written over `net`, so that tests
// can send frames no well-behaved client would (Node 20 has no WebSocket
// client without a flag, and the `ws` package is not a dependency of ours).
import { createHash, randomBytes } from 'node:crypto';
import net from 'node:net';

export const RECORD_SEPARATOR = '\u001e';

export interface Account {
  userId: string;
  accessToken: string;
}

async function json(response: Response): Promise<Record<string, unknown>> {
  const text = await response.text();
  if (!response.ok) throw new Error(`${response.status} ${response.url}: ${text}`);
  return JSON.parse(text) as Record<string, unknown>;
}

/** Registers a fresh account through the REST API and returns its grant. */
export async function registerUser(origin: string, username: string): Promise<Account> {
  const catalog = (await json(await fetch(`${origin}/api/legal/catalog`))) as {
    documents: { slug: string; version: string; requiredForRegistration?: boolean }[];
  };
  const accepted = catalog.documents
    .filter((document) => document.requiredForRegistration)
    .map(({ slug, version }) => ({ slug, version }));
  const grant = await json(
    await fetch(`${origin}/api/auth/register`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        username,
        email: `${username}@example.test`,
        password: 'a long enough password',
        acceptedLegalDocuments: accepted,
      }),
    }),
  );
  const user = grant.user as { id: string };
  return { userId: user.id, accessToken: String(grant.accessToken) };
}

/** POST /hubs/chat/negotiate; the connection token to connect with. */
export async function negotiate(origin: string, accessToken: string): Promise<string> {
  const body = await json(
    await fetch(`${origin}/hubs/chat/negotiate?negotiateVersion=1`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${accessToken}` },
    }),
  );
  return String(body.connectionToken);
}

// ---------------------------------------------------------------- frames

const OP_TEXT = 0x1;
const OP_CLOSE = 0x8;
const OP_PING = 0x9;
const OP_PONG = 0xa;

/** One WebSocket frame; clients mask what they send, servers do not. */
export function encodeFrame(opcode: number, payload: Buffer, masked: boolean): Buffer {
  const length = payload.length;
  const extra = length < 126 ? 0 : length < 65536 ? 2 : 8;
  const header = Buffer.alloc(2 + extra + (masked ? 4 : 0));
  header[0] = 0x80 | opcode;
  header[1] = (masked ? 0x80 : 0) | (extra === 0 ? length : extra === 2 ? 126 : 127);
  if (extra === 2) header.writeUInt16BE(length, 2);
  if (extra === 8) header.writeBigUInt64BE(BigInt(length), 2);
  if (!masked) return Buffer.concat([header, payload]);
  const mask = randomBytes(4);
  mask.copy(header, 2 + extra);
  const body = Buffer.alloc(length);
  for (let i = 0; i < length; i += 1) body[i] = payload[i]! ^ mask[i % 4]!;
  return Buffer.concat([header, body]);
}

export interface Frame {
  opcode: number;
  fin: boolean;
  payload: Buffer;
}

/** Cuts a byte stream into frames, unmasking where needed. */
export class FrameDecoder {
  private buffer: Buffer = Buffer.alloc(0);

  push(chunk: Buffer): Frame[] {
    this.buffer = this.buffer.length === 0 ? chunk : Buffer.concat([this.buffer, chunk]);
    const frames: Frame[] = [];
    for (;;) {
      if (this.buffer.length < 2) break;
      const first = this.buffer[0]!;
      const second = this.buffer[1]!;
      let length = second & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (this.buffer.length < 4) break;
        length = this.buffer.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (this.buffer.length < 10) break;
        length = Number(this.buffer.readBigUInt64BE(2));
        offset = 10;
      }
      const masked = (second & 0x80) !== 0;
      const maskAt = offset;
      if (masked) offset += 4;
      if (this.buffer.length < offset + length) break;
      const payload = Buffer.from(this.buffer.subarray(offset, offset + length));
      if (masked) {
        for (let i = 0; i < length; i += 1)
          payload[i] = payload[i]! ^ this.buffer[maskAt + (i % 4)]!;
      }
      frames.push({ opcode: first & 0x0f, fin: (first & 0x80) !== 0, payload });
      this.buffer = this.buffer.subarray(offset + length);
    }
    return frames;
  }
}

function upgradeRequest(host: string, path: string, key: string): string {
  return (
    `GET ${path} HTTP/1.1\r\nHost: ${host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
    `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`
  );
}

export function acceptKey(key: string): string {
  return createHash('sha1')
    .update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11')
    .digest('base64');
}

// ---------------------------------------------------------------- client

/** A WebSocket client that hands over whole text messages and hub records. */
export class RawSocket {
  /** Status of the upgrade answer. */
  status = 0;
  /** Resolves when the TCP connection has ended. */
  readonly ended: Promise<void>;
  /** Set when the server sent a WebSocket close frame. */
  closeCode: number | null = null;
  /** When set, records go here as they arrive instead of waiting for `nextRecord`. */
  onRecord: ((record: string) => void) | null = null;

  private readonly socket: net.Socket;
  private readonly decoder = new FrameDecoder();
  private message: Buffer[] = [];
  private text = '';
  private readonly records: string[] = [];
  private waiters: (() => void)[] = [];
  private done = false;

  private constructor(socket: net.Socket) {
    this.socket = socket;
    this.ended = new Promise((resolve) => {
      socket.once('close', () => {
        this.done = true;
        this.wake();
        resolve();
      });
    });
    socket.on('error', () => undefined);
  }

  static connect(origin: string, path: string): Promise<RawSocket> {
    const url = new URL(origin);
    return new Promise((resolve, reject) => {
      const socket = net.connect(Number(url.port), url.hostname);
      socket.setNoDelay(true);
      const client = new RawSocket(socket);
      const key = randomBytes(16).toString('base64');
      let head: Buffer = Buffer.alloc(0);
      const onData = (chunk: Buffer) => {
        head = Buffer.concat([head, chunk]);
        const end = head.indexOf('\r\n\r\n');
        if (end < 0) return;
        socket.off('data', onData);
        const lines = head.subarray(0, end).toString('latin1').split('\r\n');
        client.status = Number(lines[0]!.split(' ')[1]);
        if (client.status === 101) {
          const accept = lines.find((line) => /^sec-websocket-accept:/i.test(line));
          if (!accept || accept.split(':')[1]!.trim() !== acceptKey(key)) {
            reject(new Error('bad Sec-WebSocket-Accept'));
            return;
          }
          socket.on('data', (data: Buffer) => client.onData(data));
          const rest = head.subarray(end + 4);
          if (rest.length > 0) client.onData(rest);
        }
        resolve(client);
      };
      socket.on('data', onData);
      socket.once('error', reject);
      socket.once('connect', () => socket.write(upgradeRequest(url.host, path, key)));
    });
  }

  /** Opens the hub for an account: negotiate, upgrade, handshake. */
  static async openHub(origin: string, account: Account): Promise<RawSocket> {
    const token = await negotiate(origin, account.accessToken);
    const path = `/hubs/chat?id=${encodeURIComponent(token)}&access_token=${encodeURIComponent(account.accessToken)}`;
    const client = await RawSocket.connect(origin, path);
    if (client.status !== 101) throw new Error(`hub upgrade answered ${client.status}`);
    client.sendText(JSON.stringify({ protocol: 'json', version: 1 }) + RECORD_SEPARATOR);
    const answer = await client.nextRecord();
    if (answer !== '{}') throw new Error(`handshake answered ${answer}`);
    return client;
  }

  sendText(text: string | Buffer): void {
    const payload = typeof text === 'string' ? Buffer.from(text, 'utf8') : text;
    this.socket.write(encodeFrame(OP_TEXT, payload, true));
  }

  /** Sends one hub message as JSON followed by the record separator. */
  sendMessage(message: object): void {
    this.sendText(JSON.stringify(message) + RECORD_SEPARATOR);
  }

  /** The next hub record; rejects when the connection ends first or after `timeoutMs`. */
  async nextRecord(timeoutMs = 5000): Promise<string> {
    const deadline = Date.now() + timeoutMs;
    while (this.records.length === 0) {
      if (this.done) throw new Error('the connection ended');
      const left = deadline - Date.now();
      if (left <= 0) throw new Error('no record in time');
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
    return this.records.shift()!;
  }

  /** The next hub message that is not a keep-alive ping. */
  async nextMessage(timeoutMs = 5000): Promise<Record<string, unknown>> {
    for (;;) {
      const message = JSON.parse(await this.nextRecord(timeoutMs)) as Record<string, unknown>;
      if (message.type !== 6) return message;
    }
  }

  destroy(): void {
    this.socket.destroy();
  }

  private wake(): void {
    const waiters = this.waiters;
    this.waiters = [];
    for (const wake of waiters) wake();
  }

  private onData(chunk: Buffer): void {
    for (const frame of this.decoder.push(chunk)) {
      if (frame.opcode === OP_PING) {
        this.socket.write(encodeFrame(OP_PONG, frame.payload, true));
      } else if (frame.opcode === OP_CLOSE) {
        this.closeCode = frame.payload.length >= 2 ? frame.payload.readUInt16BE(0) : 1005;
        // Answer the close handshake; the server then ends the connection.
        this.socket.write(encodeFrame(OP_CLOSE, frame.payload.subarray(0, 2), true));
      } else if (frame.opcode < 0x8) {
        this.message.push(frame.payload);
        if (frame.fin) {
          this.text += Buffer.concat(this.message).toString('utf8');
          this.message = [];
          let at: number;
          while ((at = this.text.indexOf(RECORD_SEPARATOR)) >= 0) {
            const record = this.text.slice(0, at);
            if (this.onRecord) this.onRecord(record);
            else this.records.push(record);
            this.text = this.text.slice(at + 1);
          }
          this.wake();
        }
      }
    }
  }
}

// ---------------------------------------------------------------- server

export interface RawBroadcastServer {
  port: number;
  /** Connected clients. */
  readonly clients: number;
  /** Sends one text message to every client. */
  broadcast(text: string): void;
  close(): Promise<void>;
}

/**
 * The plainest WebSocket broadcast there is: accept, and write one frame to
 * every socket. It measures what the transport itself costs on this machine.
 */
export function startRawBroadcastServer(): Promise<RawBroadcastServer> {
  const sockets = new Set<net.Socket>();
  const server = net.createServer((socket) => {
    socket.setNoDelay(true);
    let head: Buffer = Buffer.alloc(0);
    const onData = (chunk: Buffer) => {
      head = Buffer.concat([head, chunk]);
      const end = head.indexOf('\r\n\r\n');
      if (end < 0) return;
      socket.off('data', onData);
      const key = head
        .subarray(0, end)
        .toString('latin1')
        .split('\r\n')
        .find((line) => /^sec-websocket-key:/i.test(line))
        ?.split(':')[1]
        ?.trim();
      if (!key) {
        socket.destroy();
        return;
      }
      socket.write(
        'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
          `Sec-WebSocket-Accept: ${acceptKey(key)}\r\n\r\n`,
      );
      sockets.add(socket);
      socket.on('data', () => undefined);
    };
    socket.on('data', onData);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => undefined);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const address = server.address() as net.AddressInfo;
      resolve({
        port: address.port,
        get clients() {
          return sockets.size;
        },
        broadcast(text: string) {
          const frame = encodeFrame(OP_TEXT, Buffer.from(text, 'utf8'), false);
          for (const socket of sockets) socket.write(frame);
        },
        close() {
          for (const socket of sockets) socket.destroy();
          return new Promise<void>((done) => server.close(() => done()));
        },
      });
    });
  });
}
