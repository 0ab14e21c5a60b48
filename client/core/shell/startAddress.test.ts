import { describe, expect, test, vi } from 'vitest';
import { takeStartAddressCodes } from './startAddress';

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
});
