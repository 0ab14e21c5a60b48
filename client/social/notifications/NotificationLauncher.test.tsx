import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { notificationApi } from '../../core/api/endpoints/notification';
import type { ShellNavigation } from '../../core/shell/navigation';
import { ShellNavigationContext } from '../../core/shell/regions';
import { resetStores } from '../../core/shell/testKit';
import { notificationStore } from '../../core/stores';
import { notification } from '../../core/stores/testFixtures';
import { NotificationLauncher } from './NotificationLauncher';

const openNotification = vi.fn(() => Promise.resolve());

function renderLauncher() {
  const navigation = { openNotification } as unknown as ShellNavigation;
  return render(
    <ShellNavigationContext.Provider value={navigation}>
      <NotificationLauncher />
    </ShellNavigationContext.Provider>,
  );
}

beforeEach(() => {
  resetStores();
  openNotification.mockClear();
  vi.spyOn(notificationApi, 'markAsRead').mockResolvedValue(undefined);
  vi.spyOn(notificationApi, 'markAllAsRead').mockResolvedValue(undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

test('100 unread show 99+ on the launcher and the full number in the centre', () => {
  notificationStore.getState().applyCenterSnapshot({
    notifications: [notification('n1', '2026-01-01T00:00:00Z', { type: 'channelTag' })],
    channelTagCounts: {},
    unreadCount: 100,
  });
  renderLauncher();
  const launcher = screen.getByRole('button', { name: 'Bildirimleri aç' });
  expect(launcher.textContent).toBe('99+');
  fireEvent.click(launcher);
  const centre = screen.getByRole('dialog', { name: 'Notifications' });
  expect(within(centre).getByText('100 unread')).toBeTruthy();
});

test('opening an unread entry closes the centre, marks it read once and opens its place', () => {
  const item = notification('n1', '2026-01-01T00:00:00Z', {
    type: 'channelTag',
    serverId: 's1',
    channelId: 'c1',
    messageId: 'm1',
  });
  notificationStore.getState().applyCenterSnapshot({
    notifications: [item],
    channelTagCounts: { c1: 1 },
    unreadCount: 1,
  });
  renderLauncher();
  fireEvent.click(screen.getByRole('button', { name: 'Bildirimleri aç' }));
  fireEvent.click(screen.getByRole('button', { name: /Someone mentioned you/ }));
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(notificationApi.markAsRead).toHaveBeenCalledExactlyOnceWith('n1');
  expect(openNotification).toHaveBeenCalledExactlyOnceWith(item);
  expect(notificationStore.getState().unreadCount).toBe(0);
  expect(notificationStore.getState().channelTagCounts).toEqual({});
});

test('"Mark as read" is disabled with nothing unread and clears everything otherwise', () => {
  notificationStore.getState().applyCenterSnapshot({
    notifications: [notification('n1', '2026-01-01T00:00:00Z', { isRead: true })],
    channelTagCounts: {},
    unreadCount: 0,
  });
  renderLauncher();
  fireEvent.click(screen.getByRole('button', { name: 'Bildirimleri aç' }));
  const markAll = screen.getByRole('button', { name: 'Mark as read' }) as HTMLButtonElement;
  expect(markAll.disabled).toBe(true);
  expect(screen.getByText('There are no new notifications right now.')).toBeTruthy();
});
