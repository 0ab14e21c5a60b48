import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NotificationItem } from '../../core/types';
import { installFakeHost } from '../testHost';
import {
  offerDesktopNotification,
  readNotificationExtra,
  resetDesktopNotifierForTests,
  setNotificationClickHandler,
  startDesktopNotifier,
} from './desktopNotifier';
import { notificationTexts, shortenNotificationBody } from './notificationText';

function item(overrides: Partial<NotificationItem> = {}): NotificationItem {
  return {
    id: 'n-1',
    type: 'channelTag',
    rawType: 'user_tagged',
    friendshipId: null,
    serverId: 's-1',
    serverName: 'Makers',
    channelId: 'c-1',
    channelName: 'general',
    messageId: 'm-1',
    conversationId: null,
    conversationName: null,
    conversationMessageId: null,
    actorId: 'u-2',
    actorDisplayName: ' Ada ',
    actorAvatarUrl: null,
    title: 'Ada mentioned you',
    body: 'hello  <b>there</b>',
    preview: null,
    isRead: false,
    createdAt: '2026-12-16T20:00:00Z',
    readAt: null,
    ...overrides,
  };
}

describe('notification texts', () => {
  it.each([
    [item(), 'Ada · Makers', '#general: hello <b>there</b>'],
    [
      item({ serverName: null, channelName: null, conversationName: 'Weekend', body: 'hi' }),
      'Ada · Weekend',
      'Weekend: hi',
    ],
    [
      item({ actorDisplayName: '  ', serverName: null, channelName: null, body: null }),
      'Murvane',
      'Ada mentioned you',
    ],
    [item({ channelName: null, body: null, title: null }), 'Ada · Makers', 'Yeni bildirim'],
  ])('%#: «%s» / «%s»', (input, title, body) => {
    expect(notificationTexts(input)).toEqual({ title, body });
  });

  it('cuts long bodies to 179 characters and an ellipsis, and never leaves them empty', () => {
    const cut = shortenNotificationBody('x'.repeat(200));
    expect(cut).toBe(`${'x'.repeat(179)}…`);
    expect(shortenNotificationBody(`${'a'.repeat(178)} bcd`)).toBe(`${'a'.repeat(178)}…`);
    expect(shortenNotificationBody('x'.repeat(180))).toBe('x'.repeat(180));
    expect(shortenNotificationBody(' \n\t ')).toBe('Yeni bildirim');
  });
});

describe('readNotificationExtra', () => {
  it.each([
    [null, null],
    ['text', null],
    [{ kind: 'other', notificationId: 'n' }, null],
    [{ kind: 'notification', notificationId: 5 }, null],
  ])('ignores %j', (extra, expected) => {
    expect(readNotificationExtra(extra)).toBe(expected);
  });

  it('keeps text identifiers and nulls the rest', () => {
    expect(
      readNotificationExtra({
        kind: 'notification',
        notificationId: 'n',
        channelId: 'c',
        serverId: 4,
      }),
    ).toEqual({
      notificationId: 'n',
      friendshipId: null,
      serverId: null,
      channelId: 'c',
      messageId: null,
      conversationId: null,
      conversationMessageId: null,
    });
  });
});

describe('offerDesktopNotification', () => {
  let windowState: { focused: boolean; visible: boolean; minimized: boolean };
  let host: ReturnType<typeof installFakeHost>;
  const shown = () => host.invoke.mock.calls.filter(([name]) => name === 'notification_show');

  beforeEach(() => {
    resetDesktopNotifierForTests();
    windowState = { focused: true, visible: true, minimized: false };
    host = installFakeHost((name) => {
      switch (name) {
        case 'window_is_focused':
          return windowState.focused;
        case 'window_is_visible':
          return windowState.visible;
        case 'window_is_minimized':
          return windowState.minimized;
        case 'notification_permission_granted':
          return true;
        default:
          return null;
      }
    });
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    startDesktopNotifier();
  });
  afterEach(() => {
    host.remove();
    vi.restoreAllMocks();
  });

  it('shows nothing while the window is focused and visible', async () => {
    await vi.waitFor(() => expect(host.listenerCount('murvane://notification-action')).toBe(1));
    expect(await offerDesktopNotification(item())).toBe(false);
    expect(shown()).toHaveLength(0);
  });

  it.each([
    ['hidden in the tray', { visible: false, focused: false }],
    ['minimised', { minimized: true }],
    ['not focused', { focused: false }],
  ])('shows one with the open action while the window is %s', async (_name, state) => {
    await vi.waitFor(() => expect(host.listenerCount('murvane://notification-action')).toBe(1));
    Object.assign(windowState, state);
    expect(await offerDesktopNotification(item())).toBe(true);
    expect(shown()).toHaveLength(1);
    expect(shown()[0]![1]).toMatchObject({
      title: 'Ada · Makers',
      body: '#general: hello <b>there</b>',
      autoCancel: true,
      actionTypeId: 'murvane-notification-actions',
      extra: { kind: 'notification', notificationId: 'n-1', channelId: 'c-1', messageId: 'm-1' },
    });
  });

  it('brings the window forward and opens the target on the open action', async () => {
    await vi.waitFor(() => expect(host.listenerCount('murvane://notification-action')).toBe(1));
    const opened = vi.fn();
    const remove = setNotificationClickHandler(opened);
    windowState.minimized = true;
    host.emit('murvane://notification-action', {
      actionId: 'open-notification',
      extra: { kind: 'notification', notificationId: 'n-1', channelId: 'c-1', messageId: 'm-1' },
    });
    await vi.waitFor(() => expect(opened).toHaveBeenCalledTimes(1));
    const order = host.invoke.mock.calls.map(([name]) => name);
    expect(order.indexOf('window_unminimize')).toBeLessThan(order.indexOf('window_show'));
    expect(order).toContain('window_set_focus');
    expect(opened.mock.calls[0]![0]).toMatchObject({ channelId: 'c-1', messageId: 'm-1' });

    // A stale removal leaves a newer handler in place.
    const newer = vi.fn();
    setNotificationClickHandler(newer);
    remove();
    host.emit('murvane://notification-action', {
      actionId: 'open-notification',
      extra: { kind: 'notification', notificationId: 'n-2' },
    });
    await vi.waitFor(() => expect(newer).toHaveBeenCalledTimes(1));
  });
});
