import { describe, expect, test, vi } from 'vitest';
import { inviteCodeFromPath, takeStartAddressCodes } from './startAddress';

function run(href: string) {
  const replaceState = vi.fn();
  const codes = takeStartAddressCodes({ href }, { replaceState, state: { keep: 1 } });
  const cleaned = replaceState.mock.calls[0]?.[2] as string | undefined;
  return { codes, cleaned, replaceState };
}

describe('start address', () => {
  test.each([
    ['http://app/?code=%20h1%20&invite=i1', 'h1', 'i1', 'http://app/'],
    ['http://app/?invite=i1&tab=x#top', null, 'i1', 'http://app/?tab=x#top'],
    ['http://app/?code=h1', 'h1', null, 'http://app/'],
    ['http://app/?code=%20%20&invite=', null, null, undefined],
    ['http://app/', null, null, undefined],
    // Shareable invite links: the path becomes the root, other parts stay.
    ['http://app/en/invite/AbC123', null, 'AbC123', 'http://app/'],
    ['http://app/tr/invite/my-club_1/?x=1#top', null, 'my-club_1', 'http://app/?x=1#top'],
    ['http://app/invite/abc?code=h1', 'h1', 'abc', 'http://app/'],
    ['http://app/en/invite/from-path?invite=from-query', null, 'from-query', 'http://app/'],
    // Not invite links: left alone.
    ['http://app/en/invite/', null, null, undefined],
    ['http://app/en/invite/a/b', null, null, undefined],
    ['http://app/english/invite/abc', null, null, undefined],
    ['http://app/x/en/invite/abc', null, null, undefined],
  ])('%s', (href, handoffCode, inviteCode, cleaned) => {
    const result = run(href);
    expect(result.codes).toEqual({ handoffCode, inviteCode });
    expect(result.cleaned).toBe(cleaned);
  });

  test('the page state is kept and the page is not reloaded', () => {
    const { replaceState } = run('http://app/?invite=abc');
    expect(replaceState).toHaveBeenCalledWith({ keep: 1 }, '', 'http://app/');
  });

  test('the real address bar loses both parameters, so the codes are taken once', () => {
    window.history.replaceState(null, '', '/start?code=h&invite=i&x=1');
    expect(takeStartAddressCodes()).toEqual({ handoffCode: 'h', inviteCode: 'i' });
    expect(window.location.search).toBe('?x=1');
    expect(takeStartAddressCodes()).toEqual({ handoffCode: null, inviteCode: null });
  });

  test.each([
    ['/en/invite/AbC123', 'AbC123'],
    ['/pt-BR/invite/abc', 'abc'],
    ['/invite/abc/', 'abc'],
    ['/en/invite/%20spaced%20', 'spaced'],
    ['/en/invite/caf%C3%A9', 'café'],
    ['/en/invite/%20', null],
    ['/en/invite/a%2Fb', null],
    ['/en/invite/%E0%A4', null],
    ['/en/invites/abc', null],
    ['/', null],
  ])('the invite code of the path %s is %s', (pathname, code) => {
    expect(inviteCodeFromPath(pathname)).toBe(code);
  });

  test('an invite link in the real address bar leads to the root once its code is taken', () => {
    window.history.replaceState(null, '', '/en/invite/Zx9?tab=1');
    expect(takeStartAddressCodes()).toEqual({ handoffCode: null, inviteCode: 'Zx9' });
    expect(window.location.pathname + window.location.search).toBe('/?tab=1');
    expect(takeStartAddressCodes()).toEqual({ handoffCode: null, inviteCode: null });
  });
});
