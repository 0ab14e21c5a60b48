import type { NotificationItem } from '../../core/types';

export const NOTIFICATION_BODY_LIMIT = 180;
export const NOTIFICATION_FALLBACK_TEXT = 'Yeni bildirim';

function trimmed(value: string | null | undefined): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** White space folded, at most 180 characters, never empty. */
export function shortenNotificationBody(text: string): string {
  const folded = text.replace(/\s+/g, ' ').trim();
  if (!folded) return NOTIFICATION_FALLBACK_TEXT;
  const characters = Array.from(folded);
  if (characters.length <= NOTIFICATION_BODY_LIMIT) return folded;
  return `${characters
    .slice(0, NOTIFICATION_BODY_LIMIT - 1)
    .join('')
    .trimEnd()}…`;
}

/** The title and body a desktop notification shows for a service notification. */
export function notificationTexts(item: NotificationItem): { title: string; body: string } {
  const context = trimmed(item.conversationName) || trimmed(item.serverName) || 'Murvane';
  const actor = trimmed(item.actorDisplayName);
  const title = actor ? `${actor} · ${context}` : context;
  let prefix = '';
  if (item.channelName) prefix = `#${item.channelName}: `;
  else if (item.conversationName) prefix = `${item.conversationName}: `;
  const text = item.body || item.title || NOTIFICATION_FALLBACK_TEXT;
  return { title, body: shortenNotificationBody(prefix + text) };
}
