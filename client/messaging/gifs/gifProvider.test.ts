import { describe, expect, it, vi } from 'vitest';
import { createHttpGifProvider, GIF_KEY_MISSING, gifLocale, readGifPage } from './gifProvider';

function jsonResponse(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

const item = (id: number | string, title: string, sizes: Record<string, string>) => ({
  id,
  title,
  file: Object.fromEntries(
    Object.entries(sizes).map(([size, url]) => [size, { gif: { url, width: 1, height: 1 } }]),
  ),
});

describe('HTTP GIF provider', () => {
  it('fails every call with the fixed text when no key was configured', async () => {
    const fetch = vi.fn();
    const provider = createHttpGifProvider('', { fetch });
    await expect(provider.trending(1, 24, 'en_US')).rejects.toThrow(GIF_KEY_MISSING);
    await expect(provider.search('cat', 1, 24, 'tr_TR')).rejects.toThrow(
      'Klipy API key is not configured',
    );
    expect(fetch).not.toHaveBeenCalled();
  });

  it('asks the two paths with the query, page, page size and locale', async () => {
    const asked: string[] = [];
    const fetch = vi.fn(async (url: string | URL | Request) => {
      asked.push(String(url));
      return jsonResponse({ data: { data: [], has_next: false } });
    });
    const provider = createHttpGifProvider('k/1', { fetch, base: 'https://gifs.example/v1/' });
    await provider.trending(3, 24, 'tr_TR');
    await provider.search('happy cat', 1, 24, 'en_US');
    const urls = asked.map((url) => new URL(url));
    expect(urls.map((url) => url.pathname)).toEqual([
      '/v1/k%2F1/gifs/trending',
      '/v1/k%2F1/gifs/search',
    ]);
    expect(Object.fromEntries(urls[0].searchParams)).toEqual({
      page: '3',
      per_page: '24',
      locale: 'tr_TR',
    });
    expect(Object.fromEntries(urls[1].searchParams)).toEqual({
      q: 'happy cat',
      page: '1',
      per_page: '24',
      locale: 'en_US',
    });
  });

  it('fails on a refused request', async () => {
    const provider = createHttpGifProvider('k', {
      fetch: vi.fn(async () => jsonResponse({ error: 'no' }, 401)),
    });
    await expect(provider.trending(1, 24, 'en_US')).rejects.toThrow();
  });

  it('reads small pictures for the grid and large ones to send, skipping unusable items', () => {
    const page = readGifPage(
      {
        data: {
          current_page: 2,
          has_next: true,
          data: [
            item(7, 'Wave', { xs: 'x.gif', sm: 's.gif', hd: 'h.gif' }),
            item('only-md', '', { md: 'm.gif' }),
            { id: 'no-file', title: 'x' },
            item('', 'blank id', { sm: 's2.gif' }),
          ],
        },
      },
      1,
    );
    expect(page).toEqual({
      page: 2,
      hasNext: true,
      results: [
        { id: '7', title: 'Wave', previewUrl: 's.gif', fullUrl: 'h.gif' },
        { id: 'only-md', title: '', previewUrl: 'm.gif', fullUrl: 'm.gif' },
      ],
    });
    expect(readGifPage(null, 4)).toEqual({ page: 4, hasNext: false, results: [] });
  });

  it('picks the provider locale from the interface language', () => {
    expect([gifLocale('tr'), gifLocale('en')]).toEqual(['tr_TR', 'en_US']);
  });
});
