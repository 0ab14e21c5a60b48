import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  linkOpenStore,
  ONLY_WEB_LINKS,
  openExternalLink,
  requestExternalLink,
} from './externalLinks';
import { installFakeHost } from './testHost';

beforeEach(() => linkOpenStore.getState().clearPendingLink());
afterEach(() => {
  delete window.__MURVANE_HOST__;
});

describe('requestExternalLink', () => {
  test.each([
    ['https://WWW.Example.com/a?b=1', '  Docs  ', { title: 'Docs', host: 'example.com' }],
    ['http://www.sub.example.org', undefined, { title: null, host: 'sub.example.org' }],
    ['https://example.com/', '   ', { title: null, host: 'example.com' }],
    ['HTTPS://wwwexample.com', null, { title: null, host: 'wwwexample.com' }],
  ])('%s', (url, title, expected) => {
    requestExternalLink(url, title);
    expect(linkOpenStore.getState().pendingLink).toEqual({ url, ...expected });
  });

  test('addresses that are not http(s) never reach the store', () => {
    for (const url of [
      'mailto:a@example.com',
      'file:///etc/passwd',
      'javascript:alert(1)',
      'example.com',
      'https://',
    ]) {
      requestExternalLink(url, 'x');
      expect(linkOpenStore.getState().pendingLink).toBeNull();
    }
  });

  test('a newer request replaces an unconfirmed one', () => {
    requestExternalLink('https://a.example');
    requestExternalLink('https://b.example');
    expect(linkOpenStore.getState().pendingLink?.url).toBe('https://b.example');
    const listener = vi.fn();
    const stop = linkOpenStore.subscribe(listener);
    linkOpenStore.getState().clearPendingLink();
    linkOpenStore.getState().clearPendingLink();
    stop();
    expect(listener).toHaveBeenCalledTimes(1);
  });
});

describe('openExternalLink', () => {
  test('refuses addresses that are not http(s) before the host is called', async () => {
    const host = installFakeHost(() => null);
    await expect(openExternalLink('mailto:a@example.com')).rejects.toThrow(ONLY_WEB_LINKS);
    await expect(openExternalLink('file:///tmp/x')).rejects.toThrow(ONLY_WEB_LINKS);
    expect(host.invoke).not.toHaveBeenCalled();
  });

  test('inside the host the host opens it; its rejection propagates', async () => {
    const host = installFakeHost((_name, args) => {
      if (String(args.url).includes('fail')) throw 'Varsayılan tarayıcı başlatılamadı.';
      return null;
    });
    await openExternalLink('https://example.com/a b');
    expect(host.invoke).toHaveBeenCalledWith('open_external_url', {
      url: 'https://example.com/a b',
    });
    await expect(openExternalLink('https://example.com/fail')).rejects.toBe(
      'Varsayılan tarayıcı başlatılamadı.',
    );
  });

  test('outside the host a new tab opens without opener or referrer', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternalLink('https://example.com/');
    expect(open).toHaveBeenCalledWith('https://example.com/', '_blank', 'noopener,noreferrer');
  });
});
