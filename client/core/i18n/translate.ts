import { getEffectiveLocale } from './locale';
import { getTextTables, type Locale } from './tables';

export type TextParamValue = string | number | boolean | null | undefined;
export type TextParams = Readonly<Record<string, TextParamValue>>;
export type Translate = (key: string, params?: TextParams) => string;

const PLACEHOLDER = /\{(\w+)\}/g;

function lookup(locale: Locale, key: string): string | undefined {
  const tables = getTextTables();
  const own = tables[locale];
  if (Object.hasOwn(own, key)) return own[key];
  // Turkish holds every key, so it is the fallback for both languages.
  if (Object.hasOwn(tables.tr, key)) return tables.tr[key];
  return undefined;
}

/**
 * The text of `key` in `locale` with its placeholders filled. A missing key
 * shows the key itself; a missing or null parameter reads as empty text, or 0
 * for the count of the texts that default it.
 */
export function translate(locale: Locale, key: string, params?: TextParams): string {
  const text = lookup(locale, key);
  if (text === undefined) return key;
  if (!text.includes('{')) return text;
  const zeroDefaults = getTextTables().countDefaults.get(key);
  return text.replace(PLACEHOLDER, (_match, name: string) => {
    const value = params && Object.hasOwn(params, name) ? params[name] : undefined;
    if (value === null || value === undefined) return zeroDefaults?.includes(name) ? '0' : '';
    return String(value);
  });
}

/** Text lookup in the language in force at the moment of the call. */
export const t: Translate = (key, params) => translate(getEffectiveLocale(), key, params);
