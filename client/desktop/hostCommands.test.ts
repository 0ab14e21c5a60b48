import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  checkForAppUpdate,
  installAppUpdate,
  subscribeTrayActions,
  subscribeUpdaterProgress,
  syncTrayMenu,
  UPDATER_DESKTOP_ONLY,
} from './hostCommands';
import { installFakeHost } from './testHost';

afterEach(() => {
  delete window.__MURVANE_HOST__;
});

describe('outside the host', () => {
  test('tray wrappers do nothing and updater wrappers throw', async () => {
    await expect(syncTrayMenu(true, 'dnd')).resolves.toBeUndefined();
    subscribeTrayActions(() => undefined)();
    subscribeUpdaterProgress(() => undefined)();
    await expect(checkForAppUpdate()).rejects.toThrow(UPDATER_DESKTOP_ONLY);
    await expect(installAppUpdate()).rejects.toThrow(UPDATER_DESKTOP_ONLY);
  });
});

describe('inside the host', () => {
  test('sync passes the session state with the argument names of the command', async () => {
    const host = installFakeHost(() => null);
    await syncTrayMenu(false, 'idle');
    expect(host.invoke).toHaveBeenCalledWith('sync_tray_menu_state', {
      isAuthenticated: false,
      presencePreference: 'idle',
    });
  });

  test('tray actions reach the handler until it stops listening', () => {
    const host = installFakeHost(() => null);
    const handler = vi.fn();
    const stop = subscribeTrayActions(handler);
    host.emit('murvane://tray-action', { kind: 'logout', presence: null });
    host.emit('murvane://tray-action', { kind: 'setPresence', presence: 'dnd' });
    host.emit('murvane://tray-action', 'garbage');
    stop();
    host.emit('murvane://tray-action', { kind: 'logout', presence: null });
    expect(handler.mock.calls).toEqual([
      [{ kind: 'logout', presence: null }],
      [{ kind: 'setPresence', presence: 'dnd' }],
    ]);
    expect(host.listenerCount('murvane://tray-action')).toBe(0);
  });

  test('updater commands pass results and rejections through', async () => {
    const info = { version: '0.2.0', currentVersion: '0.1.7', notes: null, pubDate: null };
    const host = installFakeHost((name) => {
      if (name === 'check_for_app_update') return info;
      throw 'Updater yapılandırması okunamadı.';
    });
    await expect(checkForAppUpdate()).resolves.toEqual(info);
    await expect(installAppUpdate()).rejects.toBe('Updater yapılandırması okunamadı.');
    const progress = vi.fn();
    subscribeUpdaterProgress(progress);
    const started = {
      kind: 'started',
      version: '0.2.0',
      contentLength: 10,
      chunkLength: null,
      downloadedBytes: null,
    };
    host.emit('murvane://updater-progress', started);
    expect(progress).toHaveBeenCalledWith(started);
  });
});
