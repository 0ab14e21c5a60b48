// Texts and helpers of the invites tab: the remaining lifetime of an invite
// and the invite link.
import type { Locale } from '../../core/i18n/tables';

export interface LifetimeText {
  key: string;
  params?: Record<string, number>;
}

/** Permanent, expired, or the time left rounded up to whole minutes. */
export function inviteLifetime(expiresAt: string | null, now: number = Date.now()): LifetimeText {
  if (!expiresAt) return { key: 'serverSettings.invites.lifetimeUnlimited' };
  const end = Date.parse(expiresAt);
  if (Number.isNaN(end) || end <= now) return { key: 'serverSettings.invites.lifetimeExpired' };
  const total = Math.ceil((end - now) / 60_000);
  const days = Math.floor(total / 1440);
  const hours = Math.floor((total % 1440) / 60);
  const minutes = total % 60;
  if (days > 0) return { key: 'serverSettings.invites.lifetimeDaysHours', params: { days, hours } };
  if (hours > 0) {
    return { key: 'serverSettings.invites.lifetimeHoursMinutes', params: { hours, minutes } };
  }
  return { key: 'serverSettings.invites.lifetimeMinutes', params: { minutes } };
}

/** The shareable link of an invite code, in the interface language. */
export function inviteLink(webOrigin: string, locale: Locale, code: string): string {
  return `${webOrigin.replace(/\/+$/, '')}/${locale}/invite/${code}`;
}
