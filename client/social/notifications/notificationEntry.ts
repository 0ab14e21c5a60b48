// What a notification entry shows: its kind, headline, preview, context line
// and avatar letter, drawn from the item and the servers the user holds.
import type { Translate } from '../../core/i18n';
import type { Channel, NotificationItem, Server } from '../../core/types';

export type KindIcon =
  'mention' | 'reply' | 'reaction' | 'friend' | 'conversation' | 'call' | 'bell';

export interface NotificationKind {
  labelKey: string;
  icon: KindIcon;
}

export function notificationKind(item: NotificationItem): NotificationKind {
  switch (item.type) {
    case 'channelTag':
      return { labelKey: 'notifications.kind.tag', icon: 'mention' };
    case 'reply':
      return { labelKey: 'notifications.kind.reply', icon: 'reply' };
    case 'reaction':
      return { labelKey: 'notifications.kind.reaction', icon: 'reaction' };
    case 'friendRequest':
    case 'friendAccepted':
      return { labelKey: 'notifications.kind.friend', icon: 'friend' };
    case 'conversation':
      return { labelKey: 'notifications.kind.conversation', icon: 'conversation' };
    case 'conversationVoicePing':
      return { labelKey: 'notifications.kind.call', icon: 'call' };
    default:
      return { labelKey: 'notifications.kind.default', icon: 'bell' };
  }
}

function filled(text: string | null | undefined): string | null {
  const trimmed = text?.trim();
  return trimmed ? trimmed : null;
}

export function notificationHeadline(item: NotificationItem, t: Translate): string {
  const title = filled(item.title);
  if (title) return title;
  const actor = filled(item.actorDisplayName) ?? t('notifications.actor.someone');
  switch (item.type) {
    case 'channelTag':
      return t('notifications.headline.tag', { actor });
    case 'reply':
      return t('notifications.headline.reply', { actor });
    case 'reaction':
      return t('notifications.headline.reaction', { actor });
    case 'friendRequest':
      return t('notifications.headline.friendRequest', { actor });
    case 'friendAccepted':
      return t('notifications.headline.friendAccepted', { actor });
    case 'conversation':
      return filled(item.conversationName) ?? t('notifications.headline.conversationDefault');
    case 'conversationVoicePing':
      return filled(item.conversationName) ?? t('notifications.headline.callDefault');
    default:
      return filled(item.actorDisplayName) ?? t('notifications.headline.default');
  }
}

export function notificationPreview(item: NotificationItem, t: Translate): string {
  return (
    filled(item.preview) ??
    filled(item.body) ??
    t(item.type === 'channelTag' ? 'notifications.preview.tag' : 'notifications.preview.default')
  );
}

/** The servers and channels the user holds, for names the item lacks. */
export interface HeldPlaces {
  servers: readonly Server[];
  channels: Readonly<Record<string, readonly Channel[] | undefined>>;
}

// Shown when the place of a notification is known by none of its names.
const UNKNOWN_SERVER = 'Bilinmeyen sunucu';

/** "Place" or "Place • #channel". */
export function notificationContext(item: NotificationItem, held: HeldPlaces): string {
  const heldServer = item.serverId ? held.servers.find((s) => s.id === item.serverId) : undefined;
  const place =
    filled(item.conversationName) ??
    filled(item.serverName) ??
    filled(heldServer?.name) ??
    UNKNOWN_SERVER;
  let channel = filled(item.channelName);
  if (!channel && item.serverId && item.channelId) {
    const found = held.channels[item.serverId]?.find((c) => c.id === item.channelId);
    channel = filled(found?.name);
  }
  return channel ? `${place} • #${channel}` : place;
}

/** The avatar's letter when there is no picture. */
export function notificationInitial(item: NotificationItem, held: HeldPlaces): string {
  const heldServer = item.serverId ? held.servers.find((s) => s.id === item.serverId) : undefined;
  const source =
    filled(item.actorDisplayName) ??
    filled(item.serverName) ??
    filled(heldServer?.name) ??
    filled(item.channelName) ??
    'Murvane';
  return Array.from(source)[0]?.toUpperCase() ?? 'M';
}

/** The launcher badge: the count, or 99+ above 99. */
export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}
