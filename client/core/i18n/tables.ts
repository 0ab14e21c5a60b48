// The English and Turkish text tables, bundled from the asset folder; tests
// and tools may install other tables with setTextTables.
import countDefaultsTable from '../../../assets/i18n/count-defaults.json';
import enTable from '../../../assets/i18n/en.json';
import trTable from '../../../assets/i18n/tr.json';

export type Locale = 'en' | 'tr';
export type TextTable = Readonly<Record<string, string>>;

export interface TextTables {
  en: TextTable;
  tr: TextTable;
  /** Key → parameters that read 0 instead of empty text when missing. */
  countDefaults: ReadonlyMap<string, readonly string[]>;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Reads a table; nested objects become dotted keys, non-text leaves are skipped. */
export function flattenTable(value: unknown, prefix = '', into: Record<string, string> = {}) {
  if (!isRecord(value)) return into;
  for (const [name, entry] of Object.entries(value)) {
    const key = prefix ? `${prefix}.${name}` : name;
    if (typeof entry === 'string') into[key] = entry;
    else if (isRecord(entry)) flattenTable(entry, key, into);
  }
  return into;
}

const COUNT = ['count'];

/**
 * Reads the list of texts that put 0 for a missing count: either a list of
 * keys, or an object from key to the parameter name(s) concerned.
 */
export function parseCountDefaults(value: unknown): Map<string, readonly string[]> {
  const result = new Map<string, readonly string[]>();
  if (Array.isArray(value)) {
    for (const key of value) if (typeof key === 'string') result.set(key, COUNT);
  } else if (isRecord(value)) {
    for (const [key, params] of Object.entries(value)) {
      if (typeof params === 'string') result.set(key, [params]);
      else if (Array.isArray(params)) {
        const names = params.filter((name): name is string => typeof name === 'string');
        result.set(key, names.length > 0 ? names : COUNT);
      } else result.set(key, COUNT);
    }
  }
  return result;
}

function bundledTables(): TextTables {
  return {
    en: flattenTable(enTable),
    tr: flattenTable(trTable),
    countDefaults: parseCountDefaults(countDefaultsTable),
  };
}

let tables: TextTables = bundledTables();

export function getTextTables(): TextTables {
  return tables;
}

/** Replaces some or all of the tables (tests, tools). */
export function setTextTables(next: Partial<TextTables>): void {
  tables = { ...tables, ...next };
}

/** Back to the tables shipped with the client. */
export function resetTextTables(): void {
  tables = bundledTables();
}
