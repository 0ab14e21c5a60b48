// A small in-process hub that speaks the SignalR JSON hub protocol over the
// long-polling transport, so the module can be tested with the official
// SignalR client end to end: negotiation with a bearer token, the handshake,
// invocations with completions, and events pushed to the client.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

const SEPARATOR = '\u001e';

export interface ReceivedInvocation {
  target: string;
  arguments: unknown[];
}

export interface HubTestServer {
  url: string;
  /** Bearer tokens of every request, in order. */
  readonly tokens: string[];
  readonly invocations: ReceivedInvocation[];
  /** Tokens that negotiation refuses with 401. */
  readonly refusedTokens: Set<string>;
  /** Answers of the client's invocations by target; `null` when not given. */
  readonly results: Map<string, unknown>;
  push: (target: string, ...args: unknown[]) => void;
  close: () => Promise<void>;
}

interface Connection {
  queue: string[];
  pending: ServerResponse | null;
  closed: boolean;
  polled: boolean;
}

function readBody(request: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    request.on('error', reject);
  });
}

export async function startHubTestServer(): Promise<HubTestServer> {
  const connections = new Map<string, Connection>();
  let nextId = 0;
  const tokens: string[] = [];
  const invocations: ReceivedInvocation[] = [];
  const refusedTokens = new Set<string>();
  const results = new Map<string, unknown>();

  const flush = (connection: Connection) => {
    const response = connection.pending;
    if (!response) return;
    if (connection.closed) {
      connection.pending = null;
      response.writeHead(204).end();
      return;
    }
    if (connection.queue.length === 0) return;
    connection.pending = null;
    response.writeHead(200, { 'Content-Type': 'text/plain' }).end(connection.queue.join(''));
    connection.queue = [];
  };

  const enqueue = (connection: Connection, message: object) => {
    connection.queue.push(JSON.stringify(message) + SEPARATOR);
    flush(connection);
  };

  const handleFrames = (connection: Connection, body: string) => {
    for (const frame of body.split(SEPARATOR)) {
      if (frame === '') continue;
      const message = JSON.parse(frame) as Record<string, unknown>;
      if ('protocol' in message) {
        connection.queue.push('{}' + SEPARATOR);
        flush(connection);
        continue;
      }
      if (message.type === 1) {
        const target = String(message.target);
        invocations.push({ target, arguments: (message.arguments as unknown[]) ?? [] });
        if (typeof message.invocationId === 'string') {
          enqueue(connection, {
            type: 3,
            invocationId: message.invocationId,
            result: results.get(target) ?? null,
          });
        }
      } else if (message.type === 7) {
        connection.closed = true;
        flush(connection);
      }
    }
  };

  const server = createServer((request, response) => {
    void (async () => {
      const url = new URL(request.url ?? '/', 'http://localhost');
      const bearer = /^Bearer (.*)$/.exec(request.headers.authorization ?? '')?.[1] ?? '';
      tokens.push(bearer);
      response.setHeader('Access-Control-Allow-Origin', '*');
      if (url.pathname === '/hubs/chat/negotiate' && request.method === 'POST') {
        if (refusedTokens.has(bearer) || bearer === '') {
          response.writeHead(401).end();
          return;
        }
        nextId += 1;
        const token = `connection-${nextId}`;
        connections.set(token, { queue: [], pending: null, closed: false, polled: false });
        response.writeHead(200, { 'Content-Type': 'application/json' }).end(
          JSON.stringify({
            negotiateVersion: 1,
            connectionId: `id-${nextId}`,
            connectionToken: token,
            availableTransports: [
              { transport: 'LongPolling', transferFormats: ['Text', 'Binary'] },
            ],
          }),
        );
        return;
      }
      const connection = connections.get(url.searchParams.get('id') ?? '');
      if (url.pathname !== '/hubs/chat' || !connection) {
        response.writeHead(404).end();
        return;
      }
      if (request.method === 'GET') {
        if (!connection.polled) {
          // The first poll only confirms the transport.
          connection.polled = true;
          response.writeHead(200).end();
          return;
        }
        connection.pending?.writeHead(204).end();
        connection.pending = response;
        flush(connection);
      } else if (request.method === 'POST') {
        handleFrames(connection, await readBody(request));
        response.writeHead(200).end();
      } else if (request.method === 'DELETE') {
        connection.closed = true;
        flush(connection);
        response.writeHead(202).end();
      } else {
        response.writeHead(405).end();
      }
    })();
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${port}/hubs/chat`,
    tokens,
    invocations,
    refusedTokens,
    results,
    push: (target, ...args) => {
      for (const connection of connections.values()) {
        if (!connection.closed) enqueue(connection, { type: 1, target, arguments: args });
      }
    },
    close: () => {
      for (const connection of connections.values()) {
        connection.closed = true;
        flush(connection);
      }
      server.closeAllConnections();
      return new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
