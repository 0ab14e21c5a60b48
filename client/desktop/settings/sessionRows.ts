// How a signed-in device is named and described in the security tab.
import { t } from '../../core/i18n';
import type { AuthSession } from '../../core/api';

export function sessionName(session: AuthSession): string {
  return (
    session.deviceLabel?.trim() || session.userAgent?.trim() || t('settings.security.unknownDevice')
  );
}

/** The address and last-seen parts of the meta line; "this device" is added by the view. */
export function sessionMeta(session: AuthSession): string {
  const parts = [session.ipAddress?.trim() || '—'];
  if (session.lastSeenAt) {
    const seen = new Date(session.lastSeenAt);
    const date = Number.isNaN(seen.getTime()) ? session.lastSeenAt : seen.toLocaleString();
    parts.push(t('settings.security.lastSeen', { date }));
  }
  return parts.join(' · ');
}
