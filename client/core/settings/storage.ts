// Access to the web view's storage that survives a storage the platform
// refuses (private modes, disabled storage): callers get null instead of an
// exception and fall back to memory.

/** Calls a storage accessor; null when it throws or yields nothing. */
export function resolveStorage(read: () => Storage | null): Storage | null {
  try {
    const storage = read();
    return storage ?? null;
  } catch {
    return null;
  }
}

export function getLocalStorage(): Storage | null {
  return typeof window === 'undefined' ? null : resolveStorage(() => window.localStorage);
}

export function getSessionStorage(): Storage | null {
  return typeof window === 'undefined' ? null : resolveStorage(() => window.sessionStorage);
}

/** Reads a key; null when absent or when the storage cannot be used. */
export function readStorageItem(storage: Storage | null, key: string): string | null {
  if (!storage) return null;
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

/** Writes a key; false when the storage cannot be used. */
export function writeStorageItem(storage: Storage | null, key: string, value: string): boolean {
  if (!storage) return false;
  try {
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** Removes a key; false when the storage cannot be used. */
export function removeStorageItem(storage: Storage | null, key: string): boolean {
  if (!storage) return false;
  try {
    storage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}
