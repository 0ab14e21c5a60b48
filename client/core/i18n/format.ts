import { getEffectiveLocale, localeTag } from './locale';
import type { Locale } from './tables';
import { translate } from './translate';

// Collators and formatters are costly to build and used on every render of
// long lists, so each is made once per locale and option set.
const cache = new Map<string, unknown>();

function cached<T>(kind: string, tag: string, options: object | undefined, make: () => T): T {
  const key = `${kind}|${tag}|${options ? JSON.stringify(options) : ''}`;
  let value = cache.get(key) as T | undefined;
  if (value === undefined) {
    value = make();
    cache.set(key, value);
  }
  return value;
}

function tagOf(locale?: Locale): string {
  return localeTag(locale ?? getEffectiveLocale());
}

export function getCollator(locale?: Locale): Intl.Collator {
  const tag = tagOf(locale);
  return cached(
    'collator',
    tag,
    undefined,
    () => new Intl.Collator(tag, { sensitivity: 'base', numeric: true }),
  );
}

/** Name order of the client: case and accents ignored, digit runs by value. */
export function compareText(a: string, b: string, locale?: Locale): number {
  return getCollator(locale).compare(a, b);
}

export function lowerCase(text: string, locale?: Locale): string {
  return text.toLocaleLowerCase(tagOf(locale));
}

export function formatNumber(value: number, options?: Intl.NumberFormatOptions, locale?: Locale) {
  const tag = tagOf(locale);
  return cached('number', tag, options, () => new Intl.NumberFormat(tag, options)).format(value);
}

export type TimeInput = string | number | Date;

function toDate(value: TimeInput): Date | null {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

function formatWith(
  value: TimeInput,
  options: Intl.DateTimeFormatOptions,
  locale: Locale | undefined,
): string {
  const date = toDate(value);
  if (!date) return String(value);
  const tag = tagOf(locale);
  return cached('date', tag, options, () => new Intl.DateTimeFormat(tag, options)).format(date);
}

const DATE: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'long', year: 'numeric' };
const TIME: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };
const DATE_TIME: Intl.DateTimeFormatOptions = { dateStyle: 'medium', timeStyle: 'short' };
const SHORT_DAY: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'short' };

export function formatDate(
  value: TimeInput,
  options?: Intl.DateTimeFormatOptions,
  locale?: Locale,
) {
  return formatWith(value, options ?? DATE, locale);
}

export function formatTime(
  value: TimeInput,
  options?: Intl.DateTimeFormatOptions,
  locale?: Locale,
) {
  return formatWith(value, options ?? TIME, locale);
}

export function formatDateTime(
  value: TimeInput,
  options?: Intl.DateTimeFormatOptions,
  locale?: Locale,
) {
  return formatWith(value, options ?? DATE_TIME, locale);
}

/** Rounds to the nearest whole number, halves towards positive infinity. */
export function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

function relative(value: number, unit: Intl.RelativeTimeFormatUnit, tag: string): string {
  const options: Intl.RelativeTimeFormatOptions = { numeric: 'auto' };
  return cached('relative', tag, options, () => new Intl.RelativeTimeFormat(tag, options)).format(
    value,
    unit,
  );
}

/** "Just now", minutes, hours or days from now; a week or more shows the date. */
export function formatRelativeTime(
  value: TimeInput,
  now: number = Date.now(),
  locale?: Locale,
): string {
  const resolved = locale ?? getEffectiveLocale();
  const date = toDate(value);
  const justNow = translate(resolved, 'notifications.time.justNow');
  if (!date) return justNow;
  const tag = localeTag(resolved);
  const minutes = roundHalfUp((date.getTime() - now) / 60000);
  if (Math.abs(minutes) < 1) return justNow;
  if (Math.abs(minutes) < 60) return relative(minutes, 'minute', tag);
  const hours = roundHalfUp(minutes / 60);
  if (Math.abs(hours) < 24) return relative(hours, 'hour', tag);
  const days = roundHalfUp(hours / 24);
  if (Math.abs(days) < 7) return relative(days, 'day', tag);
  return formatWith(date, SHORT_DAY, resolved);
}
