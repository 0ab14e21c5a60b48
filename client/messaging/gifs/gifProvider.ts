// The GIF provider: trending and search pages of animated pictures. It is
// reached only when a provider key was given at build time
// (VITE_GIF_PROVIDER_KEY); without one every call fails.
import type { Locale } from '../../core/i18n';

export interface GifResult {
  id: string;
  title: string;
  /** A small animated picture for the grid. */
  previewUrl: string;
  fullUrl: string;
}

export interface GifPage {
  results: GifResult[];
  page: number;
  hasNext: boolean;
}

export type GifLocale = 'tr_TR' | 'en_US';

export interface GifProvider {
  trending(page: number, pageSize: number, locale: GifLocale): Promise<GifPage>;
  search(query: string, page: number, pageSize: number, locale: GifLocale): Promise<GifPage>;
}

export const GIF_PAGE_SIZE = 24;
export const GIF_KEY_MISSING = 'Klipy API key is not configured';
export const GIF_PROVIDER_BASE = 'https://api.klipy.com/api/v1';

export function gifLocale(locale: Locale): GifLocale {
  return locale === 'tr' ? 'tr_TR' : 'en_US';
}

/** The build's provider key, or empty text when none was given. */
export function configuredGifKey(): string {
  const key: unknown = import.meta.env.VITE_GIF_PROVIDER_KEY;
  return typeof key === 'string' ? key.trim() : '';
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function field(value: unknown, ...path: string[]): unknown {
  let current = value;
  for (const name of path) {
    if (!isRecord(current)) return undefined;
    current = current[name];
  }
  return current;
}

/** The first address found among the renditions, smallest-first or largest-first as asked. */
function renditionUrl(file: unknown, sizes: readonly string[]): string | null {
  for (const size of sizes) {
    for (const format of ['gif', 'webp']) {
      const url = field(file, size, format, 'url');
      if (typeof url === 'string' && url !== '') return url;
    }
  }
  return null;
}

const PREVIEW_SIZES = ['sm', 'xs', 'md', 'hd'] as const;
const FULL_SIZES = ['hd', 'md', 'sm', 'xs'] as const;

function toResult(item: unknown): GifResult | null {
  const id = field(item, 'id');
  const file = field(item, 'file');
  const previewUrl = renditionUrl(file, PREVIEW_SIZES);
  const fullUrl = renditionUrl(file, FULL_SIZES);
  const usableId = (typeof id === 'string' && id !== '') || typeof id === 'number';
  if (!usableId || !previewUrl || !fullUrl) return null;
  const title = field(item, 'title');
  return { id: String(id), title: typeof title === 'string' ? title : '', previewUrl, fullUrl };
}

/**
 * Reads the provider's answer: `data.data` holds the items (each with an `id`,
 * a `title` and `file` renditions by size and format), `data.has_next` tells
 * whether another page follows. Items without a usable address are left out.
 */
export function readGifPage(body: unknown, page: number): GifPage {
  const items = field(body, 'data', 'data');
  const results = Array.isArray(items)
    ? items.map(toResult).filter((result): result is GifResult => result !== null)
    : [];
  const current = field(body, 'data', 'current_page');
  return {
    results,
    page: typeof current === 'number' ? current : page,
    hasNext: field(body, 'data', 'has_next') === true,
  };
}

export interface HttpGifProviderOptions {
  base?: string;
  fetch?: typeof fetch;
}

export function createHttpGifProvider(
  key: string,
  options: HttpGifProviderOptions = {},
): GifProvider {
  const base = (options.base ?? GIF_PROVIDER_BASE).replace(/\/+$/, '');
  const request = async (
    path: 'gifs/trending' | 'gifs/search',
    params: Record<string, string>,
    page: number,
  ): Promise<GifPage> => {
    if (key === '') throw new Error(GIF_KEY_MISSING);
    const query = new URLSearchParams(params).toString();
    const doFetch = options.fetch ?? fetch;
    const response = await doFetch(`${base}/${encodeURIComponent(key)}/${path}?${query}`);
    if (!response.ok) throw new Error(`The GIF provider answered ${response.status}`);
    return readGifPage(await response.json(), page);
  };
  return {
    trending: (page, pageSize, locale) =>
      request('gifs/trending', { page: String(page), per_page: String(pageSize), locale }, page),
    search: (query, page, pageSize, locale) =>
      request(
        'gifs/search',
        { q: query, page: String(page), per_page: String(pageSize), locale },
        page,
      ),
  };
}
