import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  parseDeepLink,
  parseDeepLinks,
  readStartDeepLinks,
  subscribeDeepLinks,
  type DeepLinkResult,
} from './deepLinks';
import { installFakeHost } from './testHost';

const none: DeepLinkResult = { handoffCode: null, inviteCode: null };

afterEach(() => {
  delete window.__MURVANE_HOST__;
});

describe('parseDeepLink', () => {
  test.each<[string, DeepLinkResult]>([
    ['murvane://AUTH?code=%20abc%20', { handoffCode: 'abc', inviteCode: null }],
    ['murvane://auth?code=Ab1&invite=XyZ', { handoffCode: 'Ab1', inviteCode: 'XyZ' }],
    ['murvane://auth?code=&invite=%20', none],
    ['murvane://auth', none],
    ['murvane://invite///XyZ', { handoffCode: null, inviteCode: 'XyZ' }],
    ['murvane://Invite/AbC', { handoffCode: null, inviteCode: 'AbC' }],
    ['murvane://invite/', none],
    ['murvane:invite/abc', none],
    ['murvane://other/abc?code=1', none],
    ['https://invite/abc', none],
    ['MURVANE://invite/q', { handoffCode: null, inviteCode: 'q' }],
    ['not a link', none],
    ['', none],
  ])('%s', (address, expected) => {
    expect(parseDeepLink(address)).toEqual(expected);
  });
});

describe('parseDeepLinks', () => {
  test('takes the first link that carries a code', () => {
    expect(
      parseDeepLinks(['murvane://auth', 'murvane://invite/second', 'murvane://invite/third']),
    ).toEqual({
      handoffCode: null,
      inviteCode: 'second',
    });
  });
  test('missing or empty lists give the empty result', () => {
    expect(parseDeepLinks(undefined)).toEqual(none);
    expect(parseDeepLinks(null)).toEqual(none);
    expect(parseDeepLinks([])).toEqual(none);
    expect(parseDeepLinks(['https://x', 'murvane:invite/abc'])).toEqual(none);
  });
});

describe('deep links from the host', () => {
  test('outside the host nothing arrives', async () => {
    expect(await readStartDeepLinks()).toEqual(none);
    const stop = await subscribeDeepLinks(() => {
      throw new Error('no links outside the host');
    });
    stop();
  });

  test('start links and later links are parsed', async () => {
    const host = installFakeHost((name) =>
      name === 'deep_link_get_current' ? ['https://x', 'murvane://auth?code=h1'] : null,
    );
    expect(await readStartDeepLinks()).toEqual({ handoffCode: 'h1', inviteCode: null });
    const seen: DeepLinkResult[] = [];
    const stop = await subscribeDeepLinks((result) => seen.push(result));
    host.emit('deep-link://new-url', { urls: ['murvane://invite/XyZ'] });
    host.emit('deep-link://new-url', { urls: 'garbage' });
    stop();
    host.emit('deep-link://new-url', { urls: ['murvane://invite/late'] });
    expect(seen).toEqual([{ handoffCode: null, inviteCode: 'XyZ' }, none]);
  });
});

describe('engines that keep the authority of unknown schemes in the path', () => {
  test('give the same codes', () => {
    // Chrome 102 (the host's web engine) parses murvane://auth?x as host ''
    // and path '//auth'.
    const Real = URL;
    class LegacyUrl extends Real {
      override get host(): string {
        return this.protocol === 'murvane:' ? '' : super.host;
      }
      override get pathname(): string {
        return this.protocol === 'murvane:' && super.host !== ''
          ? `//${super.host}${super.pathname}`
          : super.pathname;
      }
    }
    vi.stubGlobal('URL', LegacyUrl);
    try {
      expect(new URL('murvane://auth?code=1').pathname).toBe('//auth');
      expect(parseDeepLink('murvane://AUTH?code=%20abc%20')).toEqual({
        handoffCode: 'abc',
        inviteCode: null,
      });
      expect(parseDeepLink('murvane://invite///XyZ')).toEqual({
        handoffCode: null,
        inviteCode: 'XyZ',
      });
      expect(parseDeepLink('murvane:invite/abc')).toEqual(none);
      expect(parseDeepLink('murvane://other/abc')).toEqual(none);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
