// The bell in the bottom rail: the unread count, and the centre it opens.
import { useState } from 'react';
import '@assets/styles/notifications.css';
import { useNotificationStore } from '../../core/stores';
import { Icon } from './icons';
import { NotificationCenter } from './NotificationCenter';
import { badgeText } from './notificationEntry';

// The launcher's name and tooltip stand in one language only.
const LAUNCHER_LABEL = 'Bildirimleri aç';

export function NotificationLauncher() {
  const unreadCount = useNotificationStore((state) => state.unreadCount);
  const [open, setOpen] = useState(false);
  return (
    <>
      <button
        type="button"
        className={unreadCount > 0 ? 'notification-launcher has-unread' : 'notification-launcher'}
        aria-label={LAUNCHER_LABEL}
        title={LAUNCHER_LABEL}
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <Icon name={unreadCount > 0 ? 'bellRinging' : 'bell'} />
        {unreadCount > 0 && (
          <span className="notification-launcher-badge" data-testid="notification-badge">
            {badgeText(unreadCount)}
          </span>
        )}
      </button>
      {open && <NotificationCenter onClose={() => setOpen(false)} />}
    </>
  );
}
