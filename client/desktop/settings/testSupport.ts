// Shared set-up of the settings window's tests: a signed-in user whose REST
// calls reach a scripted service.
import { vi } from 'vitest';
import {
  TEST_USER,
  installFakeFetch,
  makeToken,
  storeSession,
  type FakeRoute,
} from '../../core/api/testSupport';
import { authStore } from '../../core/session/authStore';
import { resetStores } from '../../core/shell/testKit';

export { json } from '../../core/api/testSupport';
export { settle, toastTexts } from '../../core/shell/testKit';

/** The text of the rate-limit code with its wait, as the service sends it. */
export const RATE_LIMITED = {
  status: 429,
  body: { code: 'common.rate_limited', metadata: { retryAfterSeconds: 7 } },
  text: 'You are going too fast. Try again in 7 seconds.',
};

export function signInWithService(route: FakeRoute) {
  resetStores();
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  storeSession(makeToken(3600));
  authStore.setState({ isAuthenticated: true, user: { ...TEST_USER } });
  return installFakeFetch(route);
}

export { TEST_USER };

export interface FakeMediaDevices {
  enumerateDevices: () => Promise<MediaDeviceInfo[]>;
  getUserMedia: (constraints?: MediaStreamConstraints) => Promise<MediaStream>;
  addEventListener?: (type: string, listener: () => void) => void;
  removeEventListener?: (type: string, listener: () => void) => void;
}

/** Puts fake media devices on the navigator; returns the removal. */
export function installMediaDevices(fake: FakeMediaDevices): () => void {
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: fake });
  return () => {
    delete (navigator as { mediaDevices?: unknown }).mediaDevices;
  };
}
