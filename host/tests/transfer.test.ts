// Uploads, downloads and link opening through the real host, against a small
// HTTP server on the loopback interface.
import assert from 'node:assert/strict';
import {
  chmodSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { createServer, type IncomingMessage, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { invokeInPage, openControlledHost, type ControlledHost } from './session';

interface Received {
  method: string;
  path: string;
  contentType: string;
  body: Buffer;
}

const FILE_BODY = Buffer.from(Array.from({ length: 70_000 }, (_, i) => (i * 31) % 256));

function readBody(request: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
    request.on('error', reject);
  });
}

/** The store stand-in: every path names the answer it gives. */
function startStore(): Promise<{
  server: Server;
  origin: string;
  received: Received[];
  connections: () => number;
}> {
  const received: Received[] = [];
  let connections = 0;
  const server = createServer((request, response) => {
    void readBody(request).then((body) => {
      const path = request.url ?? '/';
      received.push({
        method: request.method ?? '',
        path,
        contentType: request.headers['content-type'] ?? '',
        body,
      });
      const status = Number(/\/status\/(\d+)/.exec(path)?.[1] ?? 0);
      if (status) {
        response.writeHead(status, { 'content-type': 'text/plain' });
        response.end(`answer ${status}`);
      } else if (path === '/file') {
        response.writeHead(200, { 'content-type': 'application/octet-stream' });
        response.end(FILE_BODY);
      } else if (path === '/truncated') {
        response.writeHead(200, { 'content-length': String(FILE_BODY.length) });
        response.write(FILE_BODY.subarray(0, 1000));
        setTimeout(() => response.socket?.destroy(), 50);
      } else {
        response.writeHead(204);
        response.end();
      }
    });
  });
  server.on('connection', () => {
    connections += 1;
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      resolve({
        server,
        origin: `http://127.0.0.1:${port}`,
        received,
        connections: () => connections,
      });
    });
  });
}

interface Part {
  headers: string;
  body: Buffer;
}

function multipartParts(contentType: string, body: Buffer): Part[] {
  const boundary = /boundary=(.+)$/.exec(contentType)?.[1];
  assert.ok(boundary, `no boundary in ${contentType}`);
  const delimiter = Buffer.from(`--${boundary}`);
  const parts: Part[] = [];
  let start = body.indexOf(delimiter);
  for (;;) {
    const next = body.indexOf(delimiter, start + delimiter.length);
    if (next < 0) break;
    const chunk = body.subarray(start + delimiter.length + 2, next - 2);
    const split = chunk.indexOf('\r\n\r\n');
    parts.push({
      headers: chunk.subarray(0, split).toString('utf8'),
      body: chunk.subarray(split + 4),
    });
    start = next;
  }
  assert.equal(body.subarray(start).toString(), `--${boundary}--\r\n`);
  return parts;
}

describe('file transfer through the host', () => {
  let host: ControlledHost;
  let store: Awaited<ReturnType<typeof startStore>>;
  let saveDir: string;
  let openerLog: string;

  before(async () => {
    store = await startStore();
    saveDir = mkdtempSync(join(tmpdir(), 'murvane-saves-'));
    // A stand-in for the desktop's opener that records its arguments.
    const bin = mkdtempSync(join(tmpdir(), 'murvane-bin-'));
    openerLog = join(bin, 'opened.log');
    writeFileSync(
      join(bin, 'xdg-open'),
      `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${openerLog}'; done\nprintf -- '--\\n' >> '${openerLog}'\n`,
    );
    chmodSync(join(bin, 'xdg-open'), 0o755);
    host = await openControlledHost({ env: { PATH: `${bin}:${process.env.PATH ?? ''}` } });
  });
  after(async () => {
    await host.close();
    store.server.close();
  });

  test('an upload arrives as one multipart form with the file last', async () => {
    const fileBytes = [0, 1, 2, 13, 10, 45, 45, 255, 128];
    const outcome = await invokeInPage(host.page, 'upload_presigned_post', {
      url: `${store.origin}/bucket?x=1`,
      fields: { key: 'uploads/a b.png', 'content-type': 'text/plain', 'Content-Type': 'image/png' },
      fileName: 'şekil "1".png',
      fileBytes,
    });
    assert.deepEqual(outcome, { ok: null });
    const request = store.received.at(-1);
    assert.ok(request);
    assert.equal(request.method, 'POST');
    assert.equal(request.path, '/bucket?x=1');
    assert.match(request.contentType, /^multipart\/form-data; boundary=/);
    const parts = multipartParts(request.contentType, request.body);
    assert.deepEqual(parts.map((part) => [part.headers, part.body.toString('utf8')]).slice(0, 3), [
      ['Content-Disposition: form-data; name="key"', 'uploads/a b.png'],
      ['Content-Disposition: form-data; name="content-type"', 'text/plain'],
      ['Content-Disposition: form-data; name="Content-Type"', 'image/png'],
    ]);
    assert.equal(parts.length, 4);
    assert.equal(
      parts[3]?.headers,
      'Content-Disposition: form-data; name="file"; filename="şekil %221%22.png"\r\nContent-Type: image/png',
    );
    assert.deepEqual([...(parts[3]?.body ?? [])], fileBytes);
  });

  test('storage answers map to their texts', async () => {
    const cases: [number, unknown][] = [
      [201, { ok: null }],
      [413, { rejected: 'Dosya boyutu izin verilen sınırı aşıyor.' }],
      [404, { rejected: 'Dosya depolama alanı hazır değil.' }],
      [403, { rejected: 'Dosya yüklenemedi (403).' }],
      [500, { rejected: 'Dosya yüklenemedi (500).' }],
    ];
    for (const [status, expected] of cases) {
      const outcome = await invokeInPage(host.page, 'upload_presigned_post', {
        url: `${store.origin}/status/${status}`,
        fields: {},
        fileName: 'a.bin',
        fileBytes: [1, 2, 3],
      });
      assert.deepEqual(outcome, expected, `status ${status}`);
    }
  });

  test('uploads that cannot be sent are refused before any network access', async () => {
    const port = new URL(store.origin).port;
    const base = { fields: {}, fileName: 'a.bin', fileBytes: [1] };
    const connectionsBefore = store.connections();
    const cases: [Record<string, unknown>, string][] = [
      [
        { ...base, url: `ftp://127.0.0.1:${port}/x` },
        'Yalnızca http veya https yükleme bağlantıları desteklenir.',
      ],
      [{ ...base, url: 'not an address' }, 'Geçersiz yükleme bağlantısı.'],
      [
        { ...base, url: `${store.origin}/x`, fields: { 'Content-Type': 'image png' } },
        'Dosya türü yükleme isteğine eklenemedi.',
      ],
      [
        { ...base, url: `${store.origin}/x`, fileBytes: [1, 256] },
        'invalid arguments for command upload_presigned_post: fileBytes must be an array of bytes (0-255)',
      ],
      [
        { ...base, url: `${store.origin}/x`, fileBytes: [1.5] },
        'invalid arguments for command upload_presigned_post: fileBytes must be an array of bytes (0-255)',
      ],
      [
        { url: `${store.origin}/x`, fields: {}, fileBytes: [1] },
        'invalid arguments for command upload_presigned_post: missing fileName',
      ],
      [
        { ...base, url: `${store.origin}/x`, fields: { a: 1 } },
        'invalid arguments for command upload_presigned_post: fields must be an object of texts',
      ],
    ];
    for (const [args, text] of cases) {
      assert.deepEqual(await invokeInPage(host.page, 'upload_presigned_post', args), {
        rejected: text,
      });
    }
    assert.equal(store.connections(), connectionsBefore);
  });

  test('an upload to a closed port reports the connection text', async () => {
    const server = createServer();
    const port = await new Promise<number>((resolve) =>
      server.listen(0, '127.0.0.1', () => {
        const address = server.address();
        resolve(typeof address === 'object' && address ? address.port : 0);
      }),
    );
    await new Promise((resolve) => server.close(resolve));
    assert.deepEqual(
      await invokeInPage(host.page, 'upload_presigned_post', {
        url: `http://127.0.0.1:${port}/`,
        fields: {},
        fileName: 'a',
        fileBytes: [],
      }),
      { rejected: 'Dosya depolama servisine güvenli bağlantı kurulamadı.' },
    );
  });

  test('a download is saved where the user chose, replacing a file there', async () => {
    const target = join(saveDir, 'kept file.bin');
    writeFileSync(target, 'older content');
    await host.control.send(`save-answer ${target}`);
    const outcome = await invokeInPage(host.page, 'download_attachment_to_path', {
      url: `${store.origin}/file`,
      fileName: 'report?.pdf',
    });
    assert.deepEqual(outcome, { ok: target });
    assert.deepEqual(readFileSync(target), FILE_BODY);
    assert.deepEqual(readdirSync(saveDir), ['kept file.bin']);
  });

  test('failed downloads write nothing', async () => {
    const cases: [string, string][] = [
      ['/status/500', 'Dosya indirilemedi.'],
      ['/status/404', 'Dosya indirilemedi.'],
      ['/truncated', 'Dosya verisi okunamadı.'],
    ];
    for (const [path, text] of cases) {
      const target = join(saveDir, `failed-${path.replaceAll('/', '_')}.bin`);
      await host.control.send(`save-answer ${target}`);
      const outcome = await invokeInPage(host.page, 'download_attachment_to_path', {
        url: `${store.origin}${path}`,
        fileName: 'x.bin',
      });
      assert.deepEqual(outcome, { rejected: text }, path);
      assert.equal(existsSync(target), false, path);
    }
    assert.deepEqual(readdirSync(saveDir), ['kept file.bin']);
  });

  test('a cancelled save dialog resolves with null and fetches nothing', async () => {
    const requestsBefore = store.received.length;
    await host.control.send('save-cancel');
    assert.deepEqual(
      await invokeInPage(host.page, 'download_attachment_to_path', {
        url: `${store.origin}/file`,
        fileName: 'x.bin',
      }),
      { ok: null },
    );
    assert.equal(store.received.length, requestsBefore);
  });

  test('a write that fails reports the disk text', async () => {
    await host.control.send(`save-answer ${join(saveDir, 'no-such-folder', 'x.bin')}`);
    assert.deepEqual(
      await invokeInPage(host.page, 'download_attachment_to_path', {
        url: `${store.origin}/file`,
        fileName: 'x.bin',
      }),
      { rejected: 'Dosya diske yazılamadı.' },
    );
  });

  test('downloads that are not http or https never leave the host', async () => {
    const connectionsBefore = store.connections();
    const cases: [string, string][] = [
      ['file:///etc/passwd', 'Yalnızca http veya https dosyaları indirilebilir.'],
      [
        `ftp://127.0.0.1:${new URL(store.origin).port}/file`,
        'Yalnızca http veya https dosyaları indirilebilir.',
      ],
      ['http://', 'Geçersiz dosya bağlantısı.'],
    ];
    for (const [url, text] of cases) {
      assert.deepEqual(
        await invokeInPage(host.page, 'download_attachment_to_path', { url, fileName: 'x' }),
        { rejected: text },
      );
    }
    assert.equal(store.connections(), connectionsBefore);
  });

  test('links open with the opener, as one escaped argument', async () => {
    assert.deepEqual(
      await invokeInPage(host.page, 'open_external_url', {
        url: 'HTTPS://Example.COM/a b?q=1 2;$(touch x)#frag',
      }),
      { ok: null },
    );
    // The opener creates its log before it writes it: wait for the whole line.
    const deadline = Date.now() + 10_000;
    while (
      !(existsSync(openerLog) && readFileSync(openerLog, 'utf8').endsWith('--\n')) &&
      Date.now() < deadline
    ) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.equal(
      readFileSync(openerLog, 'utf8'),
      'https://example.com/a%20b?q=1%202;$(touch%20x)#frag\n--\n',
    );
    for (const [url, text] of [
      ['mailto:someone@example.com', 'Yalnızca http veya https bağlantıları açılabilir.'],
      ['file:///etc/passwd', 'Yalnızca http veya https bağlantıları açılabilir.'],
      ['::', 'Geçersiz bağlantı.'],
    ]) {
      assert.deepEqual(await invokeInPage(host.page, 'open_external_url', { url }), {
        rejected: text,
      });
    }
    assert.equal(readFileSync(openerLog, 'utf8').split('--\n').length, 2);
  });
});
