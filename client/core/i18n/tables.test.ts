import { describe, expect, it } from 'vitest';
import en from '../../../assets/i18n/en.json';
import tr from '../../../assets/i18n/tr.json';
import expectedKeys from '../../../assets/i18n/keys.json';
import countDefaults from '../../../assets/i18n/count-defaults.json';

// The shipped tables are flat objects from dotted key to text; keys.json is the
// agreed key list that both tables are held to.
const enTable: Record<string, unknown> = en;
const trTable: Record<string, unknown> = tr;
const defaults: Record<string, unknown> = countDefaults;

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((match) => match[1]))].sort();
}

/** True when every `{` is closed by a `}` before the next `{`, and no `}` stands alone. */
function bracesBalanced(text: string): boolean {
  let open = false;
  for (const char of text) {
    if (char === '{') {
      if (open) return false;
      open = true;
    } else if (char === '}') {
      if (!open) return false;
      open = false;
    }
  }
  return !open;
}

function sorted(keys: Iterable<string>): string[] {
  return [...keys].sort();
}

describe('key list fixture', () => {
  it('lists the keys shared by both languages sorted and without repeats', () => {
    expect(new Set(expectedKeys.en).size).toBe(expectedKeys.en.length);
    expect(expectedKeys.en).toEqual(sorted(expectedKeys.en));
    // English users must never meet a Turkish text: no key is Turkish-only.
    expect(expectedKeys.trOnly).toEqual([]);
  });
});

describe('text tables', () => {
  it('English has exactly the listed keys', () => {
    expect(sorted(Object.keys(enTable))).toEqual(sorted(expectedKeys.en));
  });

  it('Turkish has the listed keys plus the Turkish-only ones', () => {
    expect(sorted(Object.keys(trTable))).toEqual(
      sorted([...expectedKeys.en, ...expectedKeys.trOnly]),
    );
  });

  it.each([
    ['en', enTable],
    ['tr', trTable],
  ])('every %s value is a non-empty text that is not its own key', (_locale, table) => {
    const bad = Object.entries(table).filter(
      ([key, text]) => typeof text !== 'string' || text.trim() === '' || text === key,
    );
    expect(bad).toEqual([]);
  });

  it('English and Turkish use the same placeholders for each key', () => {
    const mismatched = expectedKeys.en
      .map((key) => ({
        key,
        en: placeholders(String(enTable[key])),
        tr: placeholders(String(trTable[key])),
      }))
      .filter((entry) => entry.en.join() !== entry.tr.join());
    expect(mismatched).toEqual([]);
  });

  it.each([
    ['en', enTable],
    ['tr', trTable],
  ])('no %s text has an unclosed or stray brace', (_locale, table) => {
    const broken = Object.entries(table).filter(([, text]) => !bracesBalanced(String(text)));
    expect(broken).toEqual([]);
  });

  it.each([
    ['channelSidebar.modal.slowmodeLabel', 'Yavaş mod', 'Slow mode'],
    ['channelSidebar.modal.slowmodeOff', 'Kapalı', 'Off'],
    ['channelSidebar.modal.slowmodeSeconds', '{count} sn', '{count} s'],
    ['channelSidebar.modal.slowmodeMinutes', '{count} dk', '{count} min'],
    ['channelSidebar.modal.slowmodeHours', '{count} saat', '{count} h'],
  ])('%s reads %s in Turkish and %s in English', (key, turkish, english) => {
    expect(trTable[key]).toBe(turkish);
    expect(enTable[key]).toBe(english);
  });
});

describe('count defaults', () => {
  it('name existing keys whose texts carry each named parameter', () => {
    expect(Object.keys(defaults).length).toBeGreaterThan(0);
    for (const [key, params] of Object.entries(defaults)) {
      expect(Array.isArray(params), key).toBe(true);
      for (const table of [enTable, trTable]) {
        expect(typeof table[key], key).toBe('string');
        for (const name of params as unknown[]) {
          expect(placeholders(String(table[key])), key).toContain(name);
        }
      }
    }
  });

  it('cover the member and people counts', () => {
    expect(defaults['common.membersCount']).toEqual(['count']);
    expect(defaults['common.peopleCount']).toEqual(['count']);
  });
});
