// The time of a search result: day, short month, hour and minute.
import { formatDate, type Locale } from '../../core/i18n';

const RESULT_TIME: Intl.DateTimeFormatOptions = {
  day: '2-digit',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
};

/** Empty for a time that does not parse. */
export function resultTime(createdAt: string, locale: Locale): string {
  if (Number.isNaN(new Date(createdAt).getTime())) return '';
  return formatDate(createdAt, RESULT_TIME, locale);
}
