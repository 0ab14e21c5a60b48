// One origin in front of the service and the media server. The desktop
// build's content policy lets the page reach only its service origin
// (127.0.0.1:8787), so the test serves both behind it the way a deployment
// puts a media server under its own domain: the media server's signalling
// paths (/rtc…) go to it, everything else to the service. Media itself
// travels over WebRTC and needs no route here.
import { createServer, request, type Server } from 'node:http';
import { connect, type Socket } from 'node:net';

export interface Upstream {
  host: string;
  port: number;
}

export interface SingleOriginProxy {
  stop(): Promise<void>;
}

function upstreamFor(path: string | undefined, service: Upstream, media: Upstream): Upstream {
  return path === '/rtc' || path?.startsWith('/rtc/') || path?.startsWith('/rtc?')
    ? media
    : service;
}

export async function startSingleOriginProxy(options: {
  listen: Upstream;
  service: Upstream;
  media: Upstream;
}): Promise<SingleOriginProxy> {
  const server: Server = createServer((incoming, outgoing) => {
    const target = upstreamFor(incoming.url, options.service, options.media);
    const forwarded = request(
      {
        host: target.host,
        port: target.port,
        method: incoming.method,
        path: incoming.url,
        headers: incoming.headers,
      },
      (answer) => {
        outgoing.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(outgoing);
      },
    );
    forwarded.on('error', () => {
      if (!outgoing.headersSent) outgoing.writeHead(502);
      outgoing.end();
    });
    incoming.pipe(forwarded);
  });
  // WebSocket upgrades (the hub and the media signalling) pass through as raw
  // byte streams after the request head.
  server.on('upgrade', (incoming, socket, head) => {
    const target = upstreamFor(incoming.url, options.service, options.media);
    const upstream = connect(target.port, target.host, () => {
      const lines = [`${incoming.method} ${incoming.url} HTTP/1.1`];
      for (let i = 0; i < incoming.rawHeaders.length; i += 2) {
        lines.push(`${incoming.rawHeaders[i]}: ${incoming.rawHeaders[i + 1]}`);
      }
      upstream.write(`${lines.join('\r\n')}\r\n\r\n`);
      if (head.length > 0) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on('error', () => socket.destroy());
    socket.on('error', () => upstream.destroy());
    upstream.on('close', () => socket.destroy());
    socket.on('close', () => upstream.destroy());
  });
  const sockets = new Set<Socket>();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.listen.port, options.listen.host, () => resolve());
  });
  return {
    stop: () =>
      new Promise<void>((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}
