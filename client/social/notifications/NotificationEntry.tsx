// One notification of the centre, a button that opens its place.
import { memo } from 'react';
import { formatRelativeTime, useI18n } from '../../core/i18n';
import { useServerStore } from '../../core/stores';
import type { NotificationItem } from '../../core/types';
import { Icon } from './icons';
import {
  notificationContext,
  notificationHeadline,
  notificationInitial,
  notificationKind,
  notificationPreview,
} from './notificationEntry';

export interface NotificationEntryProps {
  item: NotificationItem;
  onOpen: (item: NotificationItem) => void;
}

function Entry({ item, onOpen }: NotificationEntryProps) {
  const { t, locale } = useI18n();
  const servers = useServerStore((state) => state.servers);
  const channels = useServerStore((state) => state.channels);
  const held = { servers, channels };
  const kind = notificationKind(item);
  return (
    <button
      type="button"
      className={item.isRead ? 'notification-entry' : 'notification-entry is-unread'}
      onClick={() => onOpen(item)}
    >
      <span className="notification-entry-avatar" aria-hidden="true">
        {item.actorAvatarUrl ? (
          <img src={item.actorAvatarUrl} alt="" draggable={false} />
        ) : (
          notificationInitial(item, held)
        )}
      </span>
      <span className="notification-entry-main">
        <span className="notification-entry-meta">
          <span className={`notification-entry-kind is-${kind.icon}`}>
            <Icon name={kind.icon} />
            {t(kind.labelKey)}
          </span>
          <time dateTime={item.createdAt}>
            {formatRelativeTime(item.createdAt, undefined, locale)}
          </time>
        </span>
        <strong className="notification-entry-headline">{notificationHeadline(item, t)}</strong>
        <span className="notification-entry-preview">{notificationPreview(item, t)}</span>
        <span className="notification-entry-context">{notificationContext(item, held)}</span>
      </span>
      {!item.isRead && <span className="notification-entry-dot" aria-hidden="true" />}
      <span className="notification-entry-arrow">
        <Icon name="arrow" />
      </span>
    </button>
  );
}

export const NotificationEntry = memo(Entry);
