// Desktop notifications for new service notifications while the user is not
// looking at the application, with an "Aç" action that brings the window
// back and opens the notification's target. Every failure is silent.
import type { NotificationTarget } from '../../core/shell/services';
import type { NotificationItem } from '../../core/types';
import { invokeHost, isDesktopHost, listenHost } from '../hostBridge';
import { notificationTexts } from './notificationText';

export const NOTIFICATION_ACTION_TYPE = 'murvane-notification-actions';
export const OPEN_NOTIFICATION_ACTION = 'open-notification';
const ACTION_EVENT = 'murvane://notification-action';
const FOCUS_EVENT = 'window://focus-changed';

interface AttentionState {
  browserFocused: boolean;
  documentVisible: boolean;
  hostFocused: boolean | null;
  hostVisible: boolean | null;
  hostMinimized: boolean | null;
  actionsEnabled: boolean;
}

type ClickHandler = (target: NotificationTarget) => void;

let started = false;
let clickHandler: ClickHandler | null = null;
const attention: AttentionState = {
  browserFocused: true,
  documentVisible: true,
  hostFocused: null,
  hostVisible: null,
  hostMinimized: null,
  actionsEnabled: false,
};

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

async function askBoolean(command: string): Promise<boolean | null> {
  try {
    const value = await invokeHost<unknown>(command);
    return typeof value === 'boolean' ? value : null;
  } catch {
    return null;
  }
}

async function refreshHostWindowState(): Promise<void> {
  const [focused, visible, minimized] = await Promise.all([
    askBoolean('window_is_focused'),
    askBoolean('window_is_visible'),
    askBoolean('window_is_minimized'),
  ]);
  attention.hostFocused = focused;
  attention.hostVisible = visible;
  attention.hostMinimized = minimized;
}

/** The extra a notification carries, read back from an action; null when unusable. */
export function readNotificationExtra(extra: unknown): NotificationTarget | null {
  if (!isRecord(extra) || extra.kind !== 'notification') return null;
  if (typeof extra.notificationId !== 'string') return null;
  const text = (value: unknown) => (typeof value === 'string' ? value : null);
  return {
    notificationId: extra.notificationId,
    friendshipId: text(extra.friendshipId),
    serverId: text(extra.serverId),
    channelId: text(extra.channelId),
    messageId: text(extra.messageId),
    conversationId: text(extra.conversationId),
    conversationMessageId: text(extra.conversationMessageId),
  };
}

function extraOf(item: NotificationItem): Record<string, unknown> {
  return {
    kind: 'notification',
    notificationId: item.id,
    friendshipId: item.friendshipId,
    serverId: item.serverId,
    channelId: item.channelId,
    messageId: item.messageId,
    conversationId: item.conversationId,
    conversationMessageId: item.conversationMessageId,
  };
}

/** Restores, shows and focuses the window and asks for the user's attention. */
export async function bringAppToFront(): Promise<void> {
  if (!isDesktopHost()) {
    window.focus();
    return;
  }
  const quietly = async (command: string) => {
    try {
      await invokeHost(command);
    } catch {
      // Each step is worth trying on its own.
    }
  };
  if ((await askBoolean('window_is_minimized')) === true) await quietly('window_unminimize');
  await quietly('window_show');
  await quietly('window_set_focus');
  await quietly('window_request_user_attention');
  await refreshHostWindowState();
}

async function shouldShow(): Promise<boolean> {
  const appFocused = attention.browserFocused && attention.documentVisible;
  await refreshHostWindowState();
  const hostActive =
    attention.hostFocused !== false &&
    attention.hostVisible !== false &&
    attention.hostMinimized !== true;
  return !(appFocused && hostActive);
}

async function hasPermission(): Promise<boolean> {
  try {
    const webPermission = typeof Notification === 'undefined' ? 'default' : Notification.permission;
    let granted =
      webPermission === 'default'
        ? (await invokeHost<unknown>('notification_permission_granted')) === true
        : webPermission === 'granted';
    if (!granted) {
      granted = (await invokeHost<unknown>('notification_request_permission')) === 'granted';
    }
    return granted;
  } catch {
    return false;
  }
}

/** Shows a desktop notification for `item` when the user is not looking; true when shown. */
export async function offerDesktopNotification(item: NotificationItem): Promise<boolean> {
  if (!isDesktopHost()) return false;
  try {
    if (!(await shouldShow())) return false;
    if (!(await hasPermission())) return false;
    const { title, body } = notificationTexts(item);
    await invokeHost('notification_show', {
      title,
      body,
      autoCancel: true,
      extra: extraOf(item),
      actionTypeId: attention.actionsEnabled ? NOTIFICATION_ACTION_TYPE : null,
    });
    return true;
  } catch {
    return false;
  }
}

/** Sets the handler of notification clicks; the returned removal removes only this one. */
export function setNotificationClickHandler(handler: ClickHandler): () => void {
  clickHandler = handler;
  return () => {
    if (clickHandler === handler) clickHandler = null;
  };
}

async function bootstrapHost(): Promise<void> {
  await refreshHostWindowState();
  listenHost(FOCUS_EVENT, (payload) => {
    if (isRecord(payload) && typeof payload.focused === 'boolean') {
      attention.hostFocused = payload.focused;
    }
  });
  try {
    await invokeHost('notification_register_action_types', {
      types: [
        {
          id: NOTIFICATION_ACTION_TYPE,
          actions: [{ id: OPEN_NOTIFICATION_ACTION, title: 'Aç', foreground: true }],
        },
      ],
    });
    attention.actionsEnabled = true;
    listenHost(ACTION_EVENT, (payload) => {
      const target = isRecord(payload) ? readNotificationExtra(payload.extra) : null;
      const handler = clickHandler;
      if (!target || !handler) return;
      void bringAppToFront()
        .catch(() => undefined)
        .then(() => handler(target));
    });
  } catch (error) {
    attention.actionsEnabled = false;
    throw error;
  }
}

/** Starts following the user's attention; once at start, later calls do nothing. */
export function startDesktopNotifier(): void {
  if (started) return;
  started = true;
  if (typeof document !== 'undefined') {
    attention.browserFocused = document.hasFocus();
    attention.documentVisible = document.visibilityState === 'visible';
    window.addEventListener('focus', () => (attention.browserFocused = true));
    window.addEventListener('blur', () => (attention.browserFocused = false));
    document.addEventListener('visibilitychange', () => {
      attention.documentVisible = document.visibilityState === 'visible';
    });
  }
  if (!isDesktopHost()) return;
  bootstrapHost().catch((error: unknown) => {
    console.warn('[notifications] bootstrap failed', error);
  });
}

/** Back to the first state (tests). */
export function resetDesktopNotifierForTests(): void {
  started = false;
  clickHandler = null;
  Object.assign(attention, {
    browserFocused: true,
    documentVisible: true,
    hostFocused: null,
    hostVisible: null,
    hostMinimized: null,
    actionsEnabled: false,
  });
}
