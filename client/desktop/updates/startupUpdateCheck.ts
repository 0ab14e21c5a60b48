// The update check that holds the application behind the start-up screen
// until it is idle: no release, a failed check, a skip or the safety timer
// let the user in; a found release is downloaded and installed (the host
// restarts into it), and a failed install waits for retry or skip.
import { getApiErrorText } from '../../core/api/errorText';
import { t } from '../../core/i18n';
import { idleUpdateState, type UpdateState } from '../../core/shell/updateState';
import { isDesktopHost } from '../hostBridge';
import {
  checkForAppUpdate,
  installAppUpdate,
  subscribeUpdaterProgress,
  type UpdaterProgressPayload,
} from '../hostCommands';
import { formatUpdateBytes } from './updateBytes';

export const STARTUP_SAFETY_TIMEOUT_MS = 20_000;

export interface StartupUpdateDeps {
  isDesktopHost: () => boolean;
  checkForAppUpdate: typeof checkForAppUpdate;
  installAppUpdate: typeof installAppUpdate;
  subscribeUpdaterProgress: typeof subscribeUpdaterProgress;
}

const hostDeps: StartupUpdateDeps = {
  isDesktopHost,
  checkForAppUpdate,
  installAppUpdate,
  subscribeUpdaterProgress,
};

/** The state the root view starts in: checking inside the host, else idle. */
export function initialStartupUpdateState(
  deps: Pick<StartupUpdateDeps, 'isDesktopHost'> = hostDeps,
): UpdateState {
  if (!deps.isDesktopHost()) return idleUpdateState();
  return { ...idleUpdateState(), phase: 'checking', detail: t('app.updater.startupChecking') };
}

function numberOr(value: unknown, previous: number | null): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : previous;
}

/** The screen's state after one progress event (error and unknown kinds change nothing). */
export function applyUpdaterProgress(
  state: UpdateState,
  event: UpdaterProgressPayload,
): UpdateState {
  const version =
    typeof event.version === 'string' && event.version ? event.version : state.version;
  switch (event.kind) {
    case 'started':
      return {
        phase: 'downloading',
        version,
        detail: t('app.updater.downloading'),
        progress: 0,
        downloadedBytes: 0,
        totalBytes: numberOr(event.contentLength, null),
      };
    case 'progress': {
      const downloaded = numberOr(event.downloadedBytes, state.downloadedBytes) ?? 0;
      const total = numberOr(event.contentLength, state.totalBytes);
      const known = total !== null && total > 0;
      return {
        ...state,
        version,
        downloadedBytes: downloaded,
        totalBytes: total,
        progress: known ? Math.min(1, downloaded / total) : null,
        detail: known
          ? t('app.updater.downloadProgressWithTotal', {
              downloaded: formatUpdateBytes(downloaded),
              total: formatUpdateBytes(total),
            })
          : t('app.updater.downloadProgress', { downloaded: formatUpdateBytes(downloaded) }),
      };
    }
    case 'finished':
      return {
        ...state,
        phase: 'downloading',
        version,
        progress: 1,
        detail: t('app.updater.finishing'),
      };
    default:
      return state;
  }
}

/** Runs the start-up check once, reporting every state; returns the cancel. */
export function runStartupUpdateCheck(
  onState: (state: UpdateState) => void,
  deps: StartupUpdateDeps = hostDeps,
): () => void {
  if (!deps.isDesktopHost()) {
    onState(idleUpdateState());
    return () => undefined;
  }
  let cancelled = false;
  let installing = false;
  let state = initialStartupUpdateState(deps);
  const report = (next: UpdateState) => {
    if (cancelled) return;
    state = next;
    onState(next);
  };

  const safetyTimer = setTimeout(() => {
    if (cancelled || installing) return;
    console.warn('[app] startup updater check exceeded safety timeout, skipping');
    report(idleUpdateState());
  }, STARTUP_SAFETY_TIMEOUT_MS);

  const unsubscribe = deps.subscribeUpdaterProgress((event) => {
    report(applyUpdaterProgress(state, event));
  });

  const run = async () => {
    report(initialStartupUpdateState(deps));
    const release = await deps.checkForAppUpdate();
    if (cancelled) return;
    if (!release) {
      report(idleUpdateState());
      return;
    }
    installing = true;
    const notes = typeof release.notes === 'string' ? release.notes.trim() : '';
    report({
      phase: 'downloading',
      version: release.version,
      detail: notes || t('app.updater.updateFound'),
      progress: 0,
      downloadedBytes: 0,
      totalBytes: null,
    });
    await deps.installAppUpdate();
  };
  run().catch((error: unknown) => {
    if (cancelled) return;
    if (!installing) {
      report(idleUpdateState());
      return;
    }
    report({
      ...state,
      phase: 'error',
      detail: getApiErrorText(error, 'app.updater.downloadFailed'),
    });
  });

  return () => {
    cancelled = true;
    clearTimeout(safetyTimer);
    unsubscribe();
  };
}
