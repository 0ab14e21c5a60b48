import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TypingThrottle } from './typingThrottle';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('typing notifications', () => {
  it('sends once for ten characters typed within two seconds, again after', () => {
    const notify = vi.fn();
    const throttle = new TypingThrottle(notify);
    let text = '';
    for (let i = 0; i < 10; i += 1) {
      text += 'a';
      throttle.textChanged(text);
      vi.advanceTimersByTime(150);
    }
    expect(notify).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(2000 - 1500);
    throttle.textChanged(`${text}b`);
    expect(notify).toHaveBeenCalledTimes(2);
  });

  it('sends nothing for a change that empties the text', () => {
    const notify = vi.fn();
    const throttle = new TypingThrottle(notify);
    throttle.textChanged('');
    expect(notify).not.toHaveBeenCalled();
    throttle.dispose();
  });
});
