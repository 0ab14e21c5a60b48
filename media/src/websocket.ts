import { createHash } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';

// A small RFC 6455 server endpoint: the signalling protocol only needs whole
// binary messages, ping/pong and close, and owning the parser lets a
// malformed frame end exactly one connection.

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';
export const MAX_MESSAGE_BYTES = 1 << 20;

export class WebSocketProtocolError extends Error {
  constructor(
    readonly closeCode: number,
    message: string,
  ) {
    super(message);
  }
}

export interface WebSocketHandlers {
  onMessage(data: Buffer, binary: boolean): void;
  onClose(code: number, reason: string): void;
}

export class ServerWebSocket {
  private buffer: Buffer = Buffer.alloc(0);
  private fragments: Buffer[] = [];
  private fragmentsBinary = false;
  private fragmentBytes = 0;
  private closed = false;
  private handlers: WebSocketHandlers | null = null;

  private constructor(private readonly socket: Duplex) {
    socket.on('data', (chunk: Buffer) => this.receive(chunk));
    socket.on('close', () => this.finish(1006, 'connection lost'));
    socket.on('error', () => this.finish(1006, 'connection error'));
  }

  /** Completes the opening handshake, or answers 400 and returns null. */
  static accept(req: IncomingMessage, socket: Duplex, head: Buffer): ServerWebSocket | null {
    const key = req.headers['sec-websocket-key'];
    const upgrade = req.headers.upgrade;
    if (
      typeof key !== 'string' ||
      typeof upgrade !== 'string' ||
      upgrade.toLowerCase() !== 'websocket'
    ) {
      rejectUpgrade(socket, 400, 'expected a websocket upgrade');
      return null;
    }
    const accept = createHash('sha1')
      .update(key + GUID)
      .digest('base64');
    socket.write(
      'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
        `Sec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    const ws = new ServerWebSocket(socket);
    if (head.length > 0) ws.receive(head);
    return ws;
  }

  listen(handlers: WebSocketHandlers): void {
    this.handlers = handlers;
  }

  get isOpen(): boolean {
    return !this.closed;
  }

  send(data: Uint8Array): void {
    if (this.closed) return;
    this.socket.write(encodeFrame(0x2, Buffer.from(data.buffer, data.byteOffset, data.byteLength)));
  }

  close(code = 1000, reason = ''): void {
    if (this.closed) return;
    const body = Buffer.alloc(2 + Buffer.byteLength(reason));
    body.writeUInt16BE(code, 0);
    body.write(reason, 2);
    this.socket.write(encodeFrame(0x8, body));
    this.socket.end();
    this.finish(code, reason);
  }

  private finish(code: number, reason: string): void {
    if (this.closed) return;
    this.closed = true;
    this.handlers?.onClose(code, reason);
  }

  private receive(chunk: Buffer): void {
    if (this.closed) return;
    this.buffer = this.buffer.length === 0 ? chunk : Buffer.concat([this.buffer, chunk]);
    try {
      for (;;) {
        const frame = decodeFrame(this.buffer);
        if (!frame) break;
        this.buffer = this.buffer.subarray(frame.size);
        this.handleFrame(frame.fin, frame.opcode, frame.payload);
        if (this.closed) return;
      }
    } catch (err) {
      const code = err instanceof WebSocketProtocolError ? err.closeCode : 1002;
      this.close(code, err instanceof Error ? err.message.slice(0, 100) : 'protocol error');
    }
  }

  private handleFrame(fin: boolean, opcode: number, payload: Buffer): void {
    switch (opcode) {
      case 0x0: // continuation
        if (this.fragments.length === 0)
          throw new WebSocketProtocolError(1002, 'unexpected continuation');
        this.addFragment(payload);
        if (fin) {
          const whole = Buffer.concat(this.fragments);
          this.fragments = [];
          this.fragmentBytes = 0;
          this.handlers?.onMessage(whole, this.fragmentsBinary);
        }
        return;
      case 0x1:
      case 0x2:
        if (this.fragments.length > 0)
          throw new WebSocketProtocolError(1002, 'interleaved message');
        if (fin) {
          this.handlers?.onMessage(payload, opcode === 0x2);
        } else {
          this.fragmentsBinary = opcode === 0x2;
          this.addFragment(payload);
        }
        return;
      case 0x8: {
        const code = payload.length >= 2 ? payload.readUInt16BE(0) : 1000;
        this.close(code === 1005 || code === 1006 ? 1000 : code);
        return;
      }
      case 0x9:
        this.socket.write(encodeFrame(0xa, payload));
        return;
      case 0xa:
        return;
      default:
        throw new WebSocketProtocolError(1002, `unknown opcode ${opcode}`);
    }
  }

  private addFragment(payload: Buffer): void {
    this.fragmentBytes += payload.length;
    if (this.fragmentBytes > MAX_MESSAGE_BYTES)
      throw new WebSocketProtocolError(1009, 'message too big');
    this.fragments.push(payload);
  }
}

interface DecodedFrame {
  fin: boolean;
  opcode: number;
  payload: Buffer;
  size: number;
}

/** Parses one client frame from the start of `buf`; null when more bytes are needed. */
export function decodeFrame(buf: Buffer): DecodedFrame | null {
  if (buf.length < 2) return null;
  const fin = (buf[0] & 0x80) !== 0;
  if ((buf[0] & 0x70) !== 0) throw new WebSocketProtocolError(1002, 'reserved bits set');
  const opcode = buf[0] & 0x0f;
  const masked = (buf[1] & 0x80) !== 0;
  if (!masked) throw new WebSocketProtocolError(1002, 'client frames must be masked');
  let length = buf[1] & 0x7f;
  let offset = 2;
  if (length === 126) {
    if (buf.length < 4) return null;
    length = buf.readUInt16BE(2);
    offset = 4;
  } else if (length === 127) {
    if (buf.length < 10) return null;
    const big = buf.readBigUInt64BE(2);
    if (big > BigInt(MAX_MESSAGE_BYTES)) throw new WebSocketProtocolError(1009, 'message too big');
    length = Number(big);
    offset = 10;
  }
  if (length > MAX_MESSAGE_BYTES) throw new WebSocketProtocolError(1009, 'message too big');
  if (opcode >= 0x8 && (length > 125 || !fin))
    throw new WebSocketProtocolError(1002, 'bad control frame');
  if (buf.length < offset + 4 + length) return null;
  const mask = buf.subarray(offset, offset + 4);
  const payload = Buffer.alloc(length);
  for (let i = 0; i < length; i++) payload[i] = buf[offset + 4 + i] ^ mask[i & 3];
  return { fin, opcode, payload, size: offset + 4 + length };
}

export function encodeFrame(opcode: number, payload: Buffer): Buffer {
  const length = payload.length;
  let header: Buffer;
  if (length < 126) {
    header = Buffer.from([0x80 | opcode, length]);
  } else if (length < 65536) {
    header = Buffer.alloc(4);
    header[0] = 0x80 | opcode;
    header[1] = 126;
    header.writeUInt16BE(length, 2);
  } else {
    header = Buffer.alloc(10);
    header[0] = 0x80 | opcode;
    header[1] = 127;
    header.writeBigUInt64BE(BigInt(length), 2);
  }
  return Buffer.concat([header, payload]);
}

export function rejectUpgrade(socket: Duplex, status: number, message: string): void {
  const reason =
    status === 401
      ? 'Unauthorized'
      : status === 403
        ? 'Forbidden'
        : status === 404
          ? 'Not Found'
          : 'Bad Request';
  socket.end(
    `HTTP/1.1 ${status} ${reason}\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(message)}\r\nConnection: close\r\n\r\n${message}`,
  );
}
