// Everything the realtime module takes from the rest of the client, gathered
// in one replaceable record: the application page plugs in the parts that sit
// above this module (server snapshot load, voice, desktop notifications) and
// tests replace the rest (hub factory, tokens, clock).
import { authorizedFetch } from '../api/authorizedFetch';
import { serverApi } from '../api/endpoints/server';
import { userApi } from '../api/endpoints/user';
import { getAccessToken, sharedRefresh } from '../api/tokens';
import { hubAddress, restBase } from '../config';
import { t, type Translate } from '../i18n';
import { readStoredAccessToken, readStoredUserText } from '../session/storedSession';
import { loadServerSnapshot } from '../stores/serverSnapshot';
import type { Channel, NotificationItem, Presence } from '../types';
import { createSignalRHub, type HubFactory } from './hub';
import { createUnwiredVoice, type RealtimeVoice } from './voice';

export interface RealtimeFetchSettings {
  /** The token must stay valid at least this long, in seconds. 60 unless given. */
  minValiditySeconds?: number;
}

export interface RealtimeServices {
  /** Address of the realtime hub. */
  hubUrl: string;
  /** Base address of the REST API (no trailing slash). */
  restBase: string;
  createHub: HubFactory;
  /** A usable access token valid at least `minValiditySeconds`, or null. */
  getAccessToken: (minValiditySeconds: number) => Promise<string | null>;
  /** The shared token refresh, without a realtime restart; true when it gave a new grant. */
  refreshSession: () => Promise<boolean>;
  /** Authorised request that never signs the user out; null when no token could be had. */
  authorizedFetch: (
    url: string,
    init: RequestInit,
    settings?: RealtimeFetchSettings,
  ) => Promise<Response | null>;
  /** Whether an access token is stored at all (its validity is not checked). */
  hasStoredAccessToken: () => boolean;
  /** The id of the stored `user` record, or null. */
  storedUserId: () => string | null;
  /** Sends the user's presence to the service (`updateMe` with `status`); rejects on failure. */
  updateMyStatus: (status: Presence) => Promise<unknown>;
  /** The server snapshot load; resolves with the server's channels, rejects when any part fails. */
  loadServerSnapshot: (serverId: string) => Promise<Channel[]>;
  voice: RealtimeVoice;
  /** Offers a new notification to the desktop notifications. */
  offerDesktopNotification: (item: NotificationItem) => void;
  translate: Translate;
  /** Monotonic milliseconds for the latency probe. */
  now: () => number;
}

function readStoredUserId(): string | null {
  const text = readStoredUserText();
  if (!text) return null;
  try {
    const user: unknown = JSON.parse(text);
    if (typeof user !== 'object' || user === null) return null;
    const id = (user as { id?: unknown }).id;
    return typeof id === 'string' && id !== '' ? id : null;
  } catch {
    return null;
  }
}

function notWiredYet(what: string): () => void {
  let reported = false;
  return () => {
    if (reported) return;
    reported = true;
    console.info(`[signalr] ${what} is not wired yet`);
  };
}

function defaultServices(): RealtimeServices {
  const services: RealtimeServices = {
    hubUrl: hubAddress,
    restBase,
    createHub: createSignalRHub,
    getAccessToken: (minValiditySeconds) => getAccessToken({ minValiditySeconds }),
    refreshSession: async () => (await sharedRefresh(false)) !== null,
    authorizedFetch: (url, init, settings) => authorizedFetch(url, init, settings),
    hasStoredAccessToken: () => readStoredAccessToken() !== null,
    storedUserId: readStoredUserId,
    updateMyStatus: (status) => userApi.updateMe({ status }),
    // The voice participants go to whichever voice is plugged in at the time.
    loadServerSnapshot: (serverId) =>
      loadServerSnapshot(serverId, { api: serverApi, voice: realtimeServices().voice }),
    voice: createUnwiredVoice(),
    offerDesktopNotification: notWiredYet('the desktop notification offer'),
    translate: t,
    now: () => performance.now(),
  };
  return services;
}

let services: RealtimeServices = defaultServices();

/** Plugs in services; those not given keep their current value. */
export function configureRealtime(overrides: Partial<RealtimeServices>): void {
  services = { ...services, ...overrides };
}

/** Back to the defaults (tests). */
export function resetRealtimeServices(): void {
  services = defaultServices();
}

export function realtimeServices(): RealtimeServices {
  return services;
}
