// The host's commands and events, wrapped for the client. Every wrapper tests
// isDesktopHost first; outside the host each takes the path its comment names.
import { invokeHost, isDesktopHost, listenHost } from './hostBridge';

export const TRAY_ACTION_EVENT = 'murvane://tray-action';
export const UPDATER_PROGRESS_EVENT = 'murvane://updater-progress';

/** Thrown by the updater wrappers outside the desktop host. */
export const UPDATER_DESKTOP_ONLY = 'Updater yalnızca masaüstü uygulamasında çalışır.';

/** A tray menu choice: `presence` is null for logout. */
export interface TrayActionPayload {
  kind: 'logout' | 'setPresence' | string;
  presence: string | null;
}

/** A release newer than the running application. */
export interface AppUpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
  pubDate: string | null;
}

export interface UpdaterProgressPayload {
  kind: 'started' | 'progress' | 'finished' | 'error';
  version: string;
  contentLength: number | null;
  chunkLength: number | null;
  downloadedBytes: number | null;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Calls `handler` with each tray action; returns the stop (a no-op outside the host). */
export function subscribeTrayActions(handler: (action: TrayActionPayload) => void): () => void {
  if (!isDesktopHost()) return () => undefined;
  return listenHost(TRAY_ACTION_EVENT, (payload) => {
    if (!isRecord(payload) || typeof payload.kind !== 'string') return;
    const presence = typeof payload.presence === 'string' ? payload.presence : null;
    handler({ kind: payload.kind, presence });
  });
}

/** Tells the host's tray the session state; does nothing outside the host. */
export async function syncTrayMenu(
  isAuthenticated: boolean,
  presencePreference: string,
): Promise<void> {
  if (!isDesktopHost()) return;
  await invokeHost('sync_tray_menu_state', { isAuthenticated, presencePreference });
}

/** Calls `handler` with each updater progress event; returns the stop. */
export function subscribeUpdaterProgress(
  handler: (progress: UpdaterProgressPayload) => void,
): () => void {
  if (!isDesktopHost()) return () => undefined;
  return listenHost(UPDATER_PROGRESS_EVENT, (payload) => {
    if (isRecord(payload) && typeof payload.kind === 'string') {
      handler(payload as unknown as UpdaterProgressPayload);
    }
  });
}

/** The newer release, or null when the running version is the latest. */
export async function checkForAppUpdate(): Promise<AppUpdateInfo | null> {
  if (!isDesktopHost()) throw new Error(UPDATER_DESKTOP_ONLY);
  return invokeHost<AppUpdateInfo | null>('check_for_app_update');
}

/** Downloads and installs the newer release; on success the application restarts. */
export async function installAppUpdate(): Promise<void> {
  if (!isDesktopHost()) throw new Error(UPDATER_DESKTOP_ONLY);
  await invokeHost('install_app_update');
}
