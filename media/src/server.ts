import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Duplex } from 'node:stream';
import {
  DisconnectReason,
  LeaveRequest,
  LeaveRequest_Action,
  SignalRequest,
  SignalResponse,
} from '@livekit/protocol';
import { AuthError, TokenChecker } from './auth';
import { decodeJoinRequest } from './joinRequest';
import { Participant, PING_TIMEOUT_S } from './participant';
import { createPeerConnection, type PeerOptions } from './peerConnection';
import { RoomRegistry } from './room';
import { WebhookNotifier } from './webhook';
import { rejectUpgrade, ServerWebSocket } from './websocket';

export interface MediaServerOptions {
  host: string;
  port: number;
  apiKey: string;
  apiSecret: string;
  webhookUrl: string | null;
  peer: PeerOptions;
  log?: (line: string) => void;
}

export interface RunningMediaServer {
  /** `ws://host:port`, what clients are given as the server URL. */
  url: string;
  port: number;
  rooms: RoomRegistry;
  webhook: WebhookNotifier;
  stop(): Promise<void>;
}

export async function startMediaServer(options: MediaServerOptions): Promise<RunningMediaServer> {
  const log = options.log ?? ((line: string) => console.log(`[media] ${line}`));
  const tokens = new TokenChecker(options.apiKey, options.apiSecret);
  const webhook = new WebhookNotifier(options.webhookUrl, options.apiKey, options.apiSecret, log);
  const rooms = new RoomRegistry(webhook);

  const server: Server = createServer((req, res) => {
    handleHttp(req, res, tokens).catch(() => {
      if (!res.headersSent) res.writeHead(500);
      res.end();
    });
  });
  server.on('upgrade', (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    socket.on('error', () => undefined);
    handleUpgrade(req, socket, head, tokens, rooms, options.peer, log).catch((err: unknown) => {
      log(`upgrade failed: ${err instanceof Error ? err.message : String(err)}`);
      socket.destroy();
    });
  });

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port, options.host, () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  const hostForUrl = options.host.includes(':') ? `[${options.host}]` : options.host;
  log(`listening on ws://${hostForUrl}:${port}`);
  return {
    url: `ws://${hostForUrl}:${port}`,
    port,
    rooms,
    webhook,
    async stop() {
      rooms.closeAll();
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
      await webhook.drain();
    },
  };
}

/** Browsers pass the token in the query; native SDKs send a bearer header. */
function tokenOf(req: IncomingMessage, url: URL): string | null {
  const query = url.searchParams.get('access_token');
  if (query) return query;
  const header = req.headers.authorization;
  if (typeof header === 'string' && /^Bearer /i.test(header)) return header.slice(7).trim();
  return null;
}

function corsHeaders(): Record<string, string> {
  // The validate probe is fetched cross-origin by browser clients.
  return { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/plain; charset=utf-8' };
}

async function handleHttp(
  req: IncomingMessage,
  res: ServerResponse,
  tokens: TokenChecker,
): Promise<void> {
  const url = new URL(req.url ?? '/', 'http://localhost');
  if (req.method === 'OPTIONS') {
    res.writeHead(204, {
      ...corsHeaders(),
      'Access-Control-Allow-Methods': 'GET',
      'Access-Control-Allow-Headers': '*',
    });
    res.end();
    return;
  }
  if (req.method !== 'GET') {
    res.writeHead(405, corsHeaders());
    res.end('method not allowed');
    return;
  }
  if (url.pathname === '/' || url.pathname === '/healthz') {
    res.writeHead(200, corsHeaders());
    res.end('OK');
    return;
  }
  if (url.pathname === '/rtc/v1/validate') {
    try {
      await tokens.check(tokenOf(req, url));
      const joinParam = url.searchParams.get('join_request');
      if (joinParam !== null) decodeJoinRequest(joinParam);
      res.writeHead(200, corsHeaders());
      res.end('success');
    } catch (err) {
      const status = err instanceof AuthError ? err.status : 400;
      res.writeHead(status, corsHeaders());
      res.end(err instanceof Error ? err.message : 'invalid request');
    }
    return;
  }
  // Only the single-connection protocol is spoken; a 404 here is how
  // clients learn it (and the older path is not offered).
  res.writeHead(404, corsHeaders());
  res.end('not found');
}

async function handleUpgrade(
  req: IncomingMessage,
  socket: Duplex,
  head: Buffer,
  tokens: TokenChecker,
  rooms: RoomRegistry,
  peer: PeerOptions,
  log: (line: string) => void,
): Promise<void> {
  const url = new URL(req.url ?? '/', 'http://localhost');
  if (url.pathname !== '/rtc/v1') {
    rejectUpgrade(socket, 404, 'not found');
    return;
  }
  let grant;
  try {
    grant = await tokens.check(tokenOf(req, url));
  } catch (err) {
    rejectUpgrade(
      socket,
      err instanceof AuthError ? err.status : 401,
      err instanceof Error ? err.message : 'unauthorized',
    );
    return;
  }
  const joinParam = url.searchParams.get('join_request');
  let join;
  try {
    if (joinParam === null) throw new Error('join_request is required');
    join = decodeJoinRequest(joinParam);
  } catch (err) {
    rejectUpgrade(socket, 400, err instanceof Error ? err.message : 'bad join request');
    return;
  }
  const ws = ServerWebSocket.accept(req, socket, head);
  if (!ws) return;
  if (join.reconnect) {
    // Sessions are not resumed: ask for a fresh join instead.
    ws.send(
      new SignalResponse({
        message: {
          case: 'leave',
          value: new LeaveRequest({
            canReconnect: true,
            action: LeaveRequest_Action.RECONNECT,
            reason: DisconnectReason.STATE_MISMATCH,
          }),
        },
      }).toBinary(),
    );
    ws.close(1000, 'reconnect');
    return;
  }

  const room = rooms.get(grant.room);
  const pc = createPeerConnection(peer);
  const autoSubscribe = join.connectionSettings?.autoSubscribe ?? true;
  const participant = new Participant(grant, room, ws, pc, autoSubscribe, log);
  const fail = (reason: string) => {
    log(`${grant.identity}: ${reason}`);
    if (ws.isOpen) ws.close(1007, reason.slice(0, 100));
    room.leave(participant, DisconnectReason.STATE_MISMATCH);
  };
  let inbox: Promise<void> = Promise.resolve();
  // Clients ping every few seconds; one that falls silent for the whole
  // timeout is gone (a dead machine can leave its socket open for hours).
  let silence: NodeJS.Timeout | null = null;
  const heard = () => {
    if (silence) clearTimeout(silence);
    silence = setTimeout(() => {
      log(`${grant.identity}: no signal for ${PING_TIMEOUT_S} s`);
      ws.close(1001, 'ping timeout');
    }, PING_TIMEOUT_S * 1000);
  };
  heard();
  ws.listen({
    onMessage(data, binary) {
      heard();
      let request: SignalRequest;
      try {
        request = binary
          ? SignalRequest.fromBinary(data)
          : SignalRequest.fromJsonString(data.toString('utf8'));
      } catch {
        fail('malformed signal request');
        return;
      }
      // Requests are handled in order: an answer must not overtake its trickle.
      inbox = inbox
        .then(() => participant.handle(request))
        .catch((err: unknown) => fail(err instanceof Error ? err.message : 'bad request'));
    },
    onClose() {
      if (silence) clearTimeout(silence);
      room.leave(participant, DisconnectReason.UNKNOWN_REASON);
    },
  });
  room.join(participant);
  log(`${grant.identity} joined ${grant.room} as ${participant.sid}`);
  if (join.publisherOffer) {
    const offer = join.publisherOffer;
    inbox = inbox
      .then(() =>
        participant.handle(new SignalRequest({ message: { case: 'offer', value: offer } })),
      )
      .catch((err: unknown) => fail(err instanceof Error ? err.message : 'bad offer'));
  }
}
