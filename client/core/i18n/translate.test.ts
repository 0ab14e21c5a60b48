import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { settingsStore } from '../settings/settingsStore';
import { getEffectiveLocale, resolveLocale } from './locale';
import { flattenTable, parseCountDefaults, resetTextTables } from './tables';
import { installFixtureTables } from './testTables';
import { t, translate } from './translate';

let language: string | undefined = 'en-US';

beforeEach(() => {
  installFixtureTables();
  Object.defineProperty(navigator, 'language', { configurable: true, get: () => language });
});

afterEach(() => {
  resetTextTables();
  settingsStore.getState().setLocalePreference('system');
  language = 'en-US';
});

describe('effective locale', () => {
  it.each([
    ['system', 'en-GB', 'en'],
    ['system', '  EN-us ', 'en'],
    ['system', 'de-DE', 'tr'],
    ['system', 'fr', 'tr'],
    ['system', 'tr-TR', 'tr'],
    ['system', '', 'tr'],
    ['system', undefined, 'tr'],
    ['en', 'de-DE', 'en'],
    ['tr', 'en-GB', 'tr'],
  ] as const)('preference %s with platform %s gives %s', (preference, tag, expected) => {
    expect(resolveLocale(preference, tag)).toBe(expected);
  });

  it('the plain lookup reads the platform language at each call', () => {
    expect(t('common.save')).toBe('Save');
    language = 'de-DE';
    expect(getEffectiveLocale()).toBe('tr');
    expect(t('common.save')).toBe('Kaydet');
    settingsStore.getState().setLocalePreference('en');
    expect(t('common.save')).toBe('Save');
  });
});

describe('text lookup', () => {
  it('the English interface shows Turkish-only texts through the fallback', () => {
    expect(translate('en', 'channelSidebar.modal.slowmodeLabel')).toBe('Yavaş mod');
    expect(translate('en', 'channelSidebar.modal.slowmodeSeconds', { count: 30 })).toBe('30 sn');
  });

  it.each([
    ['a missing key shows the key', 'no.such.key', undefined, 'no.such.key'],
    ['a prototype name is not a key', 'constructor', undefined, 'constructor'],
    [
      'parameters are filled',
      'login.error.rateLimited',
      { retryAfterSeconds: 5, name: 'Ann' },
      'Try again in 5 seconds, Ann.',
    ],
    [
      'missing and null parameters are empty',
      'login.error.rateLimited',
      { name: null },
      'Try again in  seconds, .',
    ],
    ['a missing count reads 0 where defaulted', 'common.membersCount', undefined, '0 members'],
    ['a null count reads 0 where defaulted', 'common.membersCount', { count: null }, '0 members'],
    ['a count is inserted as given', 'common.membersCount', { count: 1 }, '1 members'],
  ])('%s', (_name, key, params, expected) => {
    expect(translate('en', key, params)).toBe(expected);
  });

  it('reads nested tables and both count-default shapes', () => {
    expect(flattenTable({ a: { b: 'x', c: 3 }, d: 'y' })).toEqual({ 'a.b': 'x', d: 'y' });
    expect(parseCountDefaults(['k'])).toEqual(new Map([['k', ['count']]]));
    expect(parseCountDefaults({ k: ['total'], j: true })).toEqual(
      new Map([
        ['k', ['total']],
        ['j', ['count']],
      ]),
    );
    expect(parseCountDefaults('junk').size).toBe(0);
  });
});

describe('shipped tables', () => {
  beforeEach(resetTextTables);

  it('each interface shows the six slow-mode texts in its own language', () => {
    const expected: [string, string, string][] = [
      ['channelSidebar.modal.slowmodeLabel', 'Slow mode', 'Yavaş mod'],
      [
        'channelSidebar.modal.slowmodeHint',
        'Members wait this long between messages. People who can manage messages are not affected.',
        'Üyeler her mesaj arasında bu kadar bekler. Mesajları yönet yetkisi olanlar etkilenmez.',
      ],
      ['channelSidebar.modal.slowmodeOff', 'Off', 'Kapalı'],
      ['channelSidebar.modal.slowmodeSeconds', '5 s', '5 sn'],
      ['channelSidebar.modal.slowmodeMinutes', '5 min', '5 dk'],
      ['channelSidebar.modal.slowmodeHours', '5 h', '5 saat'],
    ];
    for (const [key, english, turkish] of expected) {
      expect(translate('en', key, { count: 5 })).toBe(english);
      expect(translate('tr', key, { count: 5 })).toBe(turkish);
    }
  });

  it('count texts put 0 for a missing count; presence names are English', () => {
    expect(translate('en', 'common.membersCount')).toBe('0 members');
    expect(translate('en', 'common.peopleCount', { count: 3 })).toBe('3 people');
    expect(translate('en', 'presence.offline')).toBe('Offline');
    expect(translate('en', 'notifications.time.justNow')).toBe('Just now');
  });
});
