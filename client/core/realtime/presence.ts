// The user's own presence: published to the service on every (re)connect and
// changed on request from the tray or the dock.
import { authStore } from '../session/authStore';
import { LOCAL_STORAGE_KEYS } from '../settings/storageKeys';
import { getLocalStorage, readStorageItem } from '../settings/storage';
import { presencePreferenceStore } from '../stores/presencePreferenceStore';
import { realtimeStatusStore } from '../stores/realtimeStatusStore';
import { serverStore } from '../stores/serverStore';
import { toast } from '../stores/toastStore';
import { isPresence, type Presence } from '../types';
import { realtimeServices } from './services';

/** The stored preference; `online` when absent or not one of the four. */
export function storedPresencePreference(): Presence {
  const stored = readStorageItem(getLocalStorage(), LOCAL_STORAGE_KEYS.presencePreference);
  return isPresence(stored) ? stored : 'online';
}

/** Sets the user's own entry in every server's member lists (local only). */
export function setOwnMemberStatus(status: Presence): void {
  const userId = realtimeServices().storedUserId();
  if (userId) serverStore.getState().updateMemberStatus(userId, status);
}

/** Sends the stored preference to the service, then shows it on the own member entries. */
export async function publishPresencePreference(): Promise<void> {
  const preference = storedPresencePreference();
  const services = realtimeServices();
  try {
    await services.authorizedFetch(`${services.restBase}/users/me`, {
      method: 'PATCH',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ status: preference }),
    });
  } catch {
    // Publication is best effort; the next connect publishes again.
  }
  setOwnMemberStatus(preference);
}

/**
 * Stores a new preference and applies it. While the connection is down the
 * others see the user as offline, so that is what is shown and sent.
 */
export async function setPresence(preference: Presence): Promise<void> {
  presencePreferenceStore.getState().setPreference(preference);
  const auth = authStore.getState();
  if (!auth.user) return;
  const status = realtimeStatusStore.getState().status;
  const effective: Presence =
    status === 'disconnected' || status === 'error' ? 'offline' : preference;
  auth.updateUser({ status: effective });
  setOwnMemberStatus(effective);
  const services = realtimeServices();
  try {
    await services.updateMyStatus(effective);
  } catch (error) {
    console.warn('[signalr] presence update failed', error);
    toast.error(services.translate('presence.error.updateFailed'));
  }
}
