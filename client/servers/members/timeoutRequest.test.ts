import { describe, expect, it } from 'vitest';
import { defaultCustomEnd, timeoutEnd, timeoutRequest } from './timeoutRequest';

const NOW = new Date(2026, 5, 1, 12, 0).getTime();

describe('timeoutRequest', () => {
  it.each([
    ['preset', '60', '', ' spam ', { durationMinutes: 60, untilUtc: null, reason: 'spam' }],
    ['week', '10080', '', '', { durationMinutes: 10080, untilUtc: null, reason: null }],
    [
      'custom ahead',
      'custom',
      '2026-06-01T13:30',
      '',
      {
        durationMinutes: null,
        untilUtc: new Date(2026, 5, 1, 13, 30).toISOString(),
        reason: null,
      },
    ],
    ['custom in the past', 'custom', '2026-06-01T11:59', '', null],
    ['custom now', 'custom', '2026-06-01T12:00', '', null],
    ['custom garbage', 'custom', 'tomorrow', '', null],
    ['custom empty', 'custom', '', '', null],
  ] as const)('%s', (_name, choice, end, reason, expected) => {
    expect(timeoutRequest(choice, end, reason, NOW)).toEqual(expected);
  });

  it('starts the custom field an hour ahead and is accepted as is', () => {
    const start = defaultCustomEnd(NOW);
    expect(start).toBe('2026-06-01T13:00');
    expect(timeoutRequest('custom', start, '', NOW)?.untilUtc).toBe(
      new Date(NOW + 3_600_000).toISOString(),
    );
  });

  it('shows the end a preset sets', () => {
    const request = timeoutRequest('30', '', '', NOW);
    expect(request && timeoutEnd(request, NOW)).toBe(new Date(NOW + 30 * 60_000).toISOString());
  });
});
