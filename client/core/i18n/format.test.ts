import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  compareText,
  formatDate,
  formatNumber,
  formatRelativeTime,
  formatTime,
  getCollator,
  lowerCase,
  roundHalfUp,
} from './format';
import { resetTextTables } from './tables';
import { installFixtureTables } from './testTables';

const NOW = Date.parse('2024-06-15T12:00:00Z');
const at = (minutes: number) => new Date(NOW + minutes * 60000).toISOString();

beforeEach(installFixtureTables);
afterEach(resetTextTables);

describe('comparison and case', () => {
  it('sorts names numerically and without regard to case', () => {
    const names = ['Server 10', 'server 2', 'Server 1'];
    expect([...names].sort((a, b) => compareText(a, b, 'en'))).toEqual([
      'Server 1',
      'server 2',
      'Server 10',
    ]);
    expect(compareText('Ärger', 'arger', 'tr')).toBe(0);
  });

  it('reuses one collator per locale', () => {
    expect(getCollator('en')).toBe(getCollator('en'));
    expect(getCollator('en')).not.toBe(getCollator('tr'));
  });

  it('lower-cases with the Turkish rules under Turkish', () => {
    expect(lowerCase('İSTANBUL', 'tr')).toBe('istanbul');
    expect(lowerCase('IRMAK', 'tr')).toBe('ırmak');
    expect(lowerCase('IRMAK', 'en')).toBe('irmak');
  });
});

describe('formats', () => {
  it('formats numbers, dates and times per locale', () => {
    expect(formatNumber(1234567, undefined, 'en')).toBe('1,234,567');
    expect(formatNumber(1234567, undefined, 'tr')).toBe('1.234.567');
    expect(
      formatDate(
        '2024-03-05T10:00:00Z',
        { timeZone: 'UTC', day: '2-digit', month: 'long', year: 'numeric' },
        'en',
      ),
    ).toBe('March 05, 2024');
    expect(
      formatTime(
        '2024-03-05T09:07:00Z',
        { timeZone: 'UTC', hour: '2-digit', minute: '2-digit', hour12: false },
        'tr',
      ),
    ).toBe('09:07');
  });

  it('shows an unparsable time as given', () => {
    expect(formatDate('soon', undefined, 'en')).toBe('soon');
    expect(formatTime('', undefined, 'en')).toBe('');
  });
});

describe('relative time', () => {
  it.each([
    [-0.5, 'Just now'],
    [0.49, 'Just now'],
    [-5, '5 minutes ago'],
    [-59, '59 minutes ago'],
    [-90, '1 hour ago'],
    [90, 'in 2 hours'],
    [-60 * 36, 'yesterday'],
    [-60 * 49, '2 days ago'],
    [-60 * 24 * 6.4, '6 days ago'],
  ])('%s minutes from now reads "%s"', (minutes, expected) => {
    expect(formatRelativeTime(at(minutes), NOW, 'en')).toBe(expected);
  });

  it('30 seconds ago is "Just now" and an unparsable time too', () => {
    expect(formatRelativeTime(new Date(NOW - 30000), NOW, 'en')).toBe('Just now');
    expect(formatRelativeTime('garbage', NOW, 'tr')).toBe('Az önce');
  });

  it('eight days ago shows a short date', () => {
    const text = formatRelativeTime(at(-60 * 24 * 8), NOW, 'en');
    expect(text).toBe(formatDate(at(-60 * 24 * 8), { day: '2-digit', month: 'short' }, 'en'));
    expect(text).toMatch(/Jun 07/);
  });

  it('rounds halves upward', () => {
    expect([1.5, -1.5, 2.49, -0.5].map(roundHalfUp)).toEqual([2, -1, 2, 0]);
  });
});
