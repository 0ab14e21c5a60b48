import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, test } from 'vitest';
import type { LegalDocument } from '../api/models';
import { CLIENT_VERSION } from './clientVersion';
import {
  checkRegistration,
  EMPTY_FIELDS,
  fieldsAfterModeSwitch,
  USERNAME_PATTERN,
  withAcceptance,
} from './signInForm';

function document(slug: string, version: string, required = true): LegalDocument {
  return {
    slug,
    version,
    title: slug,
    summary: '',
    eyebrow: '',
    updatedAt: '2024-05-01',
    requiredForRegistration: required,
    sections: [],
  };
}

describe('user name pattern', () => {
  // The browser anchors the pattern to the whole value.
  const matches = (value: string) => new RegExp(`^(?:${USERNAME_PATTERN})$`, 'u').test(value);

  test.each([
    ['alex', true],
    ['alex.playing', true],
    ['a_b-c.d9', true],
    ['a..b', false],
    ['a._b', false],
    ['.alex', false],
    ['alex-', false],
    ['Alex', false],
    ['al ex', false],
  ])('%s → %s', (value, valid) => {
    expect(matches(value)).toBe(valid);
  });

  test('the pattern also compiles under the set-notation flag newer engines use', () => {
    expect(() => new RegExp(`^(?:${USERNAME_PATTERN})$`, 'v')).not.toThrow();
  });
});

describe('registration check', () => {
  const terms = document('terms', '3');
  const privacy = document('privacy', '2');
  const optional = document('newsletter', '1', false);

  test.each([
    ['agreements still loading', [terms], true, {}, 'login.error.legalLoadingRetry'],
    ['no catalog', null, false, {}, 'login.error.legalLoadingRetry'],
    ['no required document', [optional], false, {}, 'login.error.legalLoadingRetry'],
    [
      'one required document not accepted',
      [terms, privacy],
      false,
      { terms: '3' },
      'login.error.legalAcceptanceRequired',
    ],
    [
      'accepted in an older version',
      [terms, privacy],
      false,
      { terms: '2', privacy: '2' },
      'login.error.legalAcceptanceRequired',
    ],
  ])('%s is refused', (_label, documents, loading, accepted, errorKey) => {
    expect(checkRegistration(documents, loading, accepted)).toEqual({ ok: false, errorKey });
  });

  test('every required document accepted in its current version passes, optional ones are not sent', () => {
    expect(
      checkRegistration([terms, optional, privacy], false, { terms: '3', privacy: '2' }),
    ).toEqual({
      ok: true,
      accepted: [
        { slug: 'terms', version: '3' },
        { slug: 'privacy', version: '2' },
      ],
    });
  });

  test('unticking removes the acceptance', () => {
    const ticked = withAcceptance({}, terms, true);
    expect(ticked).toEqual({ terms: '3' });
    expect(withAcceptance(ticked, terms, false)).toEqual({});
  });
});

describe('mode switch', () => {
  test.each([
    [{ identifier: 'kept', email: 'a@b.c', username: 'alex' }, 'kept'],
    [{ identifier: '', email: 'a@b.c', username: 'alex' }, 'a@b.c'],
    [{ identifier: '', email: '', username: 'alex' }, 'alex'],
    [{ identifier: '', email: '', username: '' }, ''],
  ])('%j signs in as %s', (typed, identifier) => {
    expect(fieldsAfterModeSwitch({ ...EMPTY_FIELDS, ...typed }).identifier).toBe(identifier);
  });
});

describe('client version', () => {
  test('the version on the sign-in card is the package version', () => {
    // Tests run from the repository root.
    const pkg = JSON.parse(readFileSync(resolve(process.cwd(), 'package.json'), 'utf8')) as {
      version: string;
    };
    expect(CLIENT_VERSION).toBe(pkg.version);
  });
});
