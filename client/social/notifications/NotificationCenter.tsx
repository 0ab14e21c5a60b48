// The notification centre: a dialog listing every notification, newest first.
import { Dialog } from '../../core/shell/Dialog';
import { useShellNavigation } from '../../core/shell/regions';
import { formatNumber, useI18n } from '../../core/i18n';
import { notificationApi } from '../../core/api/endpoints/notification';
import { notificationStore, useNotificationStore } from '../../core/stores';
import type { NotificationItem } from '../../core/types';
import { NotificationEntry } from './NotificationEntry';

export interface NotificationCenterProps {
  onClose: () => void;
}

export function NotificationCenter({ onClose }: NotificationCenterProps) {
  const { t, locale } = useI18n();
  const navigation = useShellNavigation();
  const notifications = useNotificationStore((state) => state.notifications);
  const unreadCount = useNotificationStore((state) => state.unreadCount);
  const hasUnread = notifications.some((item) => !item.isRead);

  const markAll = () => {
    notificationStore.getState().markAllNotificationsAsRead();
    // The store is already right; a failed call is healed by the next load.
    notificationApi.markAllAsRead().catch(() => undefined);
  };

  const open = (item: NotificationItem) => {
    onClose();
    if (!item.isRead) {
      notificationStore.getState().markNotificationAsRead(item.id);
      notificationApi.markAsRead(item.id).catch(() => undefined);
    }
    navigation.openNotification(item).catch((error: unknown) => {
      console.warn('[notifications] opening the notification failed', error);
    });
  };

  return (
    <Dialog
      className="notification-center"
      title={t('notifications.center.aria')}
      onBackdrop={onClose}
      onEscape={onClose}
    >
      <div className="notification-center-head">
        <div className="notification-center-heading">
          <strong className="notification-center-title">{t('notifications.center.title')}</strong>
          {unreadCount > 0 && (
            <span className="notification-center-chip">
              {t('notifications.center.unreadCount', {
                count: formatNumber(unreadCount, undefined, locale),
              })}
            </span>
          )}
        </div>
        <button
          type="button"
          className="notification-center-close"
          aria-label={t('notifications.center.closeAria')}
          onClick={onClose}
        >
          ×
        </button>
      </div>
      <p className="notification-center-subtitle">
        {t(
          unreadCount > 0
            ? 'notifications.center.subtitleUnread'
            : 'notifications.center.subtitleEmpty',
        )}
      </p>
      <div className="notification-center-actions">
        <button
          type="button"
          className="shell-button is-ghost"
          disabled={notifications.length === 0 || (!hasUnread && unreadCount === 0)}
          onClick={markAll}
        >
          {t('notifications.center.markAllRead')}
        </button>
      </div>
      {notifications.length === 0 ? (
        <div className="notification-center-empty">
          <strong>{t('notifications.center.emptyTitle')}</strong>
          <span>{t('notifications.center.emptyBody')}</span>
        </div>
      ) : (
        <ul className="notification-center-list">
          {notifications.map((item) => (
            <li key={item.id}>
              <NotificationEntry item={item} onOpen={open} />
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
