// Start at login through the host's start-at-login service. Outside the host
// there is no such entry: reading gives false and changing it fails.
import { invokeHost, isDesktopHost } from '../hostBridge';

export const AUTOSTART_DESKTOP_ONLY = 'Autostart is only available in the desktop runtime.';

export async function isAutostartEnabled(): Promise<boolean> {
  if (!isDesktopHost()) return false;
  return (await invokeHost<boolean>('autostart_is_enabled')) === true;
}

export async function setAutostart(enabled: boolean): Promise<void> {
  if (!isDesktopHost()) throw new Error(AUTOSTART_DESKTOP_ONLY);
  await invokeHost(enabled ? 'autostart_enable' : 'autostart_disable');
}
