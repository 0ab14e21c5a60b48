// The session kept in the web view's local storage so that it survives a
// restart: both tokens and the signed-in user record.
import { LOCAL_STORAGE_KEYS, SESSION_STORAGE_KEYS } from '../settings/storageKeys';
import {
  getLocalStorage,
  getSessionStorage,
  readStorageItem,
  removeStorageItem,
  writeStorageItem,
} from '../settings/storage';
import type { CurrentUser } from '../types';

/** The response of every call that signs a user in. */
export interface SessionGrant {
  user: CurrentUser;
  accessToken: string;
  refreshToken: string;
}

function readToken(key: string): string | null {
  const value = readStorageItem(getLocalStorage(), key);
  const trimmed = value?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

/** The stored access token, trimmed; null when absent or blank. Read at every use. */
export function readStoredAccessToken(): string | null {
  return readToken(LOCAL_STORAGE_KEYS.accessToken);
}

/** The stored refresh token, trimmed; null when absent or blank. Read at every use. */
export function readStoredRefreshToken(): string | null {
  return readToken(LOCAL_STORAGE_KEYS.refreshToken);
}

/** The raw stored user record text, or null. */
export function readStoredUserText(): string | null {
  return readStorageItem(getLocalStorage(), LOCAL_STORAGE_KEYS.user);
}

export function writeStoredUser(user: CurrentUser): void {
  if (!writeStorageItem(getLocalStorage(), LOCAL_STORAGE_KEYS.user, JSON.stringify(user))) {
    console.warn('[auth] the user record could not be stored');
  }
}

/** Writes the three session keys. */
export function writeStoredSession(
  user: CurrentUser,
  accessToken: string,
  refreshToken: string,
): void {
  const storage = getLocalStorage();
  const written =
    writeStorageItem(storage, LOCAL_STORAGE_KEYS.accessToken, accessToken) &&
    writeStorageItem(storage, LOCAL_STORAGE_KEYS.refreshToken, refreshToken) &&
    writeStorageItem(storage, LOCAL_STORAGE_KEYS.user, JSON.stringify(user));
  if (!written) console.warn('[auth] the session could not be stored; it lasts until reload');
}

/** Removes the stored session and the voice session to resume after a reload. */
export function clearStoredSession(): void {
  const storage = getLocalStorage();
  removeStorageItem(storage, LOCAL_STORAGE_KEYS.accessToken);
  removeStorageItem(storage, LOCAL_STORAGE_KEYS.refreshToken);
  removeStorageItem(storage, LOCAL_STORAGE_KEYS.user);
  removeStorageItem(getSessionStorage(), SESSION_STORAGE_KEYS.voiceResume);
}
