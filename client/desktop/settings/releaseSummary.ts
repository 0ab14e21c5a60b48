// The text shown under a found release: its publication date and its notes.
// A date that cannot be read is shown as the host sent it.
import { formatDate, t } from '../../core/i18n';
import type { AppUpdateInfo } from '../hostCommands';

export function releaseSummary(release: Pick<AppUpdateInfo, 'notes' | 'pubDate'>): string {
  const pubDate = release.pubDate?.trim() ?? '';
  const parts = [
    pubDate === '' ? '' : t('settings.updates.publishedAt', { value: formatDate(pubDate) }),
    release.notes?.trim() ?? '',
  ].filter((part) => part !== '');
  return parts.length > 0 ? parts.join(' ') : t('settings.updates.fallbackSummary');
}
