import { describe, expect, test } from 'vitest';
import { meterBarColor, meterRingScale, micLevelOf, sliderValue } from './micLevel';

describe('microphone meter', () => {
  test('the level is the mean bin value times 2.5, at most 100', () => {
    expect(micLevelOf(new Uint8Array([10, 30]))).toBe(50);
    expect(micLevelOf(new Uint8Array([255, 255]))).toBe(100);
    expect(micLevelOf(new Uint8Array([]))).toBe(0);
  });

  test('bars light strictly below the level, in three colours', () => {
    const at60 = Array.from({ length: 20 }, (_, index) => meterBarColor(index, 60));
    expect(at60.slice(0, 12)).toEqual(Array(12).fill('#4b8eff'));
    // 60 is not above bar 12's threshold of 60.
    expect(at60.slice(12)).toEqual(Array(8).fill('#3f4147'));
    const full = Array.from({ length: 20 }, (_, index) => meterBarColor(index, 100));
    expect(full[16]).toBe('#8fb7ff');
    expect(full[17]).toBe('#d5e4ff');
    expect(meterBarColor(0, 0)).toBe('#3f4147');
  });

  test('the ring never shrinks below a quarter', () => {
    expect(meterRingScale(0)).toBe(0.25);
    expect(meterRingScale(75)).toBe(0.75);
  });
});

describe('sliderValue', () => {
  test.each([
    ['42.6', 0, 100, 43],
    ['-5', 0, 100, 0],
    ['250', 0, 200, 200],
    ['', 0, 100, null],
    ['abc', 0, 100, null],
  ])('%s within %i..%i gives %s', (text, min, max, value) => {
    expect(sliderValue(text, min, max)).toBe(value);
  });
});
