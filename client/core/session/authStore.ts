import { createStore } from 'zustand/vanilla';
import { bindHook } from '../stores/bindHook';
import type { CurrentUser } from '../types';
import { toCurrentUser } from './currentUser';
import { runSignOutSteps } from './signOut';
import {
  readStoredAccessToken,
  readStoredUserText,
  writeStoredSession,
  writeStoredUser,
  type SessionGrant,
} from './storedSession';

export interface AuthStoreState {
  user: CurrentUser | null;
  isAuthenticated: boolean;
}

export interface AuthStoreActions {
  /** Writes the three session keys, then holds the user as signed in. */
  setAuth: (user: CurrentUser, accessToken: string, refreshToken: string) => void;
  /** Merges into the held user and rewrites the stored record; nothing when signed out. */
  updateUser: (partial: Partial<CurrentUser>) => void;
  /** Restores a session kept from an earlier run, when both the user and the access token are stored. */
  initFromStorage: () => void;
  /** The orderly sign-out. Concurrent calls share one run. */
  logout: () => Promise<void>;
}

export type AuthStore = AuthStoreState & AuthStoreActions;

export function createAuthStore() {
  let signingOut: Promise<void> | null = null;
  return createStore<AuthStore>()((set, get) => ({
    user: null,
    isAuthenticated: false,
    setAuth: (user, accessToken, refreshToken) => {
      writeStoredSession(user, accessToken, refreshToken);
      set({ user, isAuthenticated: true });
    },
    updateUser: (partial) => {
      const held = get().user;
      if (!held) return;
      const user = { ...held, ...partial };
      writeStoredUser(user);
      set({ user });
    },
    initFromStorage: () => {
      const userText = readStoredUserText();
      if (!userText || !readStoredAccessToken()) return;
      let parsed: unknown;
      try {
        parsed = JSON.parse(userText);
      } catch (error) {
        console.warn('[auth] the stored user record is not valid JSON; starting signed out', error);
        return;
      }
      const user = toCurrentUser(parsed);
      if (!user) {
        console.warn('[auth] the stored user record is not an object; starting signed out');
        return;
      }
      set({ user, isAuthenticated: true });
    },
    logout: () => {
      signingOut ??= runSignOutSteps()
        .then(() => set({ user: null, isAuthenticated: false }))
        .finally(() => {
          signingOut = null;
        });
      return signingOut;
    },
  }));
}

export const authStore = createAuthStore();
export const useAuthStore = bindHook(authStore);

/** Stores a session grant as `setAuth` does; a failure of the store is ignored. */
export function storeSessionGrant(grant: SessionGrant): void {
  try {
    authStore.getState().setAuth(grant.user, grant.accessToken, grant.refreshToken);
  } catch (error) {
    console.warn('[auth] the renewed session could not be stored', error);
  }
}
