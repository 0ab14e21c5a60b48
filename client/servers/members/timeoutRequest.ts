// The timeout dialog's choice turned into the request: a preset sends its
// minutes, a custom end sends the chosen time in UTC, which must lie ahead.
import type { MemberTimeoutRequest } from '../../core/api/models';

export const TIMEOUT_PRESETS = [
  { value: '30', minutes: 30, labelKey: 'moderation.timeoutPreset.30m' },
  { value: '60', minutes: 60, labelKey: 'moderation.timeoutPreset.1h' },
  { value: '360', minutes: 360, labelKey: 'moderation.timeoutPreset.6h' },
  { value: '1440', minutes: 1440, labelKey: 'moderation.timeoutPreset.24h' },
  { value: '4320', minutes: 4320, labelKey: 'moderation.timeoutPreset.3d' },
  { value: '10080', minutes: 10080, labelKey: 'moderation.timeoutPreset.7d' },
  { value: 'custom', minutes: null, labelKey: 'moderation.timeoutPreset.custom' },
] as const;

export type TimeoutChoice = (typeof TIMEOUT_PRESETS)[number]['value'];
export const DEFAULT_TIMEOUT_CHOICE: TimeoutChoice = '60';

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

/** A `datetime-local` value (local time, minute precision). */
export function toLocalInputValue(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(
    date.getHours(),
  )}:${pad(date.getMinutes())}`;
}

/** The value the custom field starts with: an hour from now. */
export function defaultCustomEnd(now: number = Date.now()): string {
  return toLocalInputValue(new Date(now + 60 * 60_000));
}

/**
 * The request for the dialog's state, or null when the choice is not a valid
 * duration (a custom end that does not parse or is not in the future).
 */
export function timeoutRequest(
  choice: TimeoutChoice,
  customEnd: string,
  reason: string,
  now: number = Date.now(),
): MemberTimeoutRequest | null {
  const trimmedReason = reason.trim() === '' ? null : reason.trim();
  const preset = TIMEOUT_PRESETS.find((entry) => entry.value === choice);
  if (!preset) return null;
  if (preset.minutes !== null) {
    return { durationMinutes: preset.minutes, untilUtc: null, reason: trimmedReason };
  }
  // A datetime-local value without a zone is read as local time.
  const end = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2})?$/.test(customEnd)
    ? new Date(customEnd)
    : null;
  if (!end || Number.isNaN(end.getTime()) || end.getTime() <= now) return null;
  return { durationMinutes: null, untilUtc: end.toISOString(), reason: trimmedReason };
}

/** The end a request sets, for showing it at once. */
export function timeoutEnd(request: MemberTimeoutRequest, now: number = Date.now()): string {
  if (request.untilUtc) return request.untilUtc;
  return new Date(now + (request.durationMinutes ?? 0) * 60_000).toISOString();
}

/** Whether a timeout end lies in the future. */
export function isTimeoutActive(timedOutUntil: string | null | undefined, now = Date.now()) {
  if (!timedOutUntil) return false;
  const end = Date.parse(timedOutUntil);
  return !Number.isNaN(end) && end > now;
}
