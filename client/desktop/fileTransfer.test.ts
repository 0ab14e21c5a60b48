import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  readBytes,
  saveFileFromUrl,
  UPLOAD_CONNECTION_FAILED,
  uploadToPresignedPost,
} from './fileTransfer';
import { installFakeHost } from './testHost';

const session = {
  uploadUrl: 'https://files.example/bucket',
  fields: { key: 'a/b.png', 'Content-Type': 'image/png', policy: 'p' },
};

afterEach(() => {
  delete window.__MURVANE_HOST__;
  vi.unstubAllGlobals();
});

describe('uploadToPresignedPost outside the host', () => {
  test('posts the fields in order, then the file', async () => {
    const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>(
      async () => new Response(null, { status: 204 }),
    );
    vi.stubGlobal('fetch', fetchMock);
    await uploadToPresignedPost(session, new File(['abc'], 'b.png', { type: 'image/png' }));
    const [url, init] = fetchMock.mock.calls[0] ?? [];
    expect(url).toBe(session.uploadUrl);
    expect(init?.method).toBe('POST');
    const form = init?.body as FormData;
    expect([...form.keys()]).toEqual(['key', 'Content-Type', 'policy', 'file']);
    const file = form.get('file') as File;
    expect(file.name).toBe('b.png');
    expect([...(await readBytes(file))]).toEqual([97, 98, 99]);
  });

  test.each([
    [404, 'Dosya depolama alanı hazır değil.'],
    [413, 'Dosya boyutu izin verilen sınırı aşıyor.'],
    [403, 'Dosya yüklenemedi (403).'],
    [500, 'Dosya yüklenemedi (500).'],
  ])('status %i fails with its text', async (status, text) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('no', { status })),
    );
    await expect(uploadToPresignedPost(session, new File(['x'], 'x'))).rejects.toThrow(text);
  });

  test('a request without an answer reports the connection text', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
    );
    await expect(uploadToPresignedPost(session, new File(['x'], 'x'))).rejects.toThrow(
      UPLOAD_CONNECTION_FAILED,
    );
  });
});

describe('uploadToPresignedPost inside the host', () => {
  test('sends the bytes as an array; any rejection becomes the connection text', async () => {
    const host = installFakeHost((_name, args) => {
      if (args.fileName === 'bad.bin') throw 'Dosya boyutu izin verilen sınırı aşıyor.';
      return null;
    });
    await uploadToPresignedPost(session, new File([new Uint8Array([0, 200, 255])], 'ok.bin'));
    expect(host.invoke).toHaveBeenCalledWith('upload_presigned_post', {
      url: session.uploadUrl,
      fields: session.fields,
      fileName: 'ok.bin',
      fileBytes: [0, 200, 255],
    });
    await expect(uploadToPresignedPost(session, new File(['x'], 'bad.bin'))).rejects.toThrow(
      UPLOAD_CONNECTION_FAILED,
    );
  });
});

describe('saveFileFromUrl', () => {
  test('outside the host it starts a browser download', async () => {
    const clicked: HTMLAnchorElement[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push(this);
    });
    expect(await saveFileFromUrl('https://files.example/a.png', 'a.png')).toEqual({
      saved: true,
      cancelled: false,
      path: null,
    });
    expect(click).toHaveBeenCalledTimes(1);
    const link = clicked[0];
    expect(link?.href).toBe('https://files.example/a.png');
    expect(link?.download).toBe('a.png');
    expect(link?.target).toBe('_blank');
    expect(link?.rel).toBe('noreferrer');
    expect(link?.isConnected).toBe(false);
  });

  test('inside the host: a path is saved, null is cancelled, a rejection propagates', async () => {
    const answers: unknown[] = ['/home/u/a.png', null];
    installFakeHost(() => {
      if (answers.length === 0) throw 'Dosya indirilemedi.';
      return answers.shift();
    });
    expect(await saveFileFromUrl('https://f/a', 'a.png')).toEqual({
      saved: true,
      cancelled: false,
      path: '/home/u/a.png',
    });
    expect(await saveFileFromUrl('https://f/a', 'a.png')).toEqual({
      saved: false,
      cancelled: true,
      path: null,
    });
    await expect(saveFileFromUrl('https://f/a', 'a.png')).rejects.toBe('Dosya indirilemedi.');
  });
});
