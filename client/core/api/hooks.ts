// What the REST client needs from modules that sit above it (the realtime
// connection, the page reload). They are plugged in at start-up so that this
// module does not depend on them; the defaults are safe stand-ins.
import { storeSessionGrant } from '../session/authStore';
import { clearStoredSession, type SessionGrant } from '../session/storedSession';
import { realtimeStatusStore } from '../stores/realtimeStatusStore';

export interface ApiHooks {
  /** Restarts the realtime connection after a token refresh. */
  restartRealtime: () => Promise<void> | void;
  /** Stops the realtime connection. */
  stopRealtime: () => Promise<void> | void;
  /** Shows the realtime connection as `disconnected`. */
  markRealtimeDisconnected: () => void;
  /** Removes the stored session. */
  clearStoredSession: () => void;
  /** Reloads the client from its start page. */
  reloadClient: () => void;
  /** Stores a renewed session grant. */
  storeSessionGrant: (grant: SessionGrant) => void;
}

function notWiredYet(step: string) {
  return () => {
    console.info(`[api] "${step}" is not wired yet`);
  };
}

function reloadFromStartPage(): void {
  window.location.replace(new URL('/', window.location.href).href);
}

const defaultHooks: ApiHooks = {
  restartRealtime: notWiredYet('restart realtime'),
  stopRealtime: notWiredYet('stop realtime'),
  markRealtimeDisconnected: () => realtimeStatusStore.getState().setStatus('disconnected'),
  clearStoredSession,
  reloadClient: reloadFromStartPage,
  storeSessionGrant,
};

let hooks: ApiHooks = { ...defaultHooks };

/** Plugs in hooks; those not given keep their current value. */
export function configureApiHooks(overrides: Partial<ApiHooks>): void {
  hooks = { ...hooks, ...overrides };
}

/** Back to the defaults (tests). */
export function resetApiHooks(): void {
  hooks = { ...defaultHooks };
}

export function apiHooks(): ApiHooks {
  return hooks;
}
