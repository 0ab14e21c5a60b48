// Every key the client keeps in the web view's storage. Other modules import
// their keys from here so the complete list stays in one place.

/** Keys in local storage. */
export const LOCAL_STORAGE_KEYS = {
  /** Access token of the session. */
  accessToken: 'accessToken',
  /** Refresh token of the session. */
  refreshToken: 'refreshToken',
  /** The signed-in user record as JSON. */
  user: 'user',
  /** `online`, `idle`, `dnd` or `offline`. */
  presencePreference: 'presencePreference',
  /** The settings store as `{ state, version }`. */
  settings: 'murvane-settings',
  /** Voice leaves still to be sent to the service. */
  voicePendingLeaves: 'murvane.voice.pendingLeaves',
} as const;

/** Keys in session storage. */
export const SESSION_STORAGE_KEYS = {
  /** The voice session to rejoin after a reload. */
  voiceResume: 'murvane.voice.resume',
} as const;

export type LocalStorageKey = (typeof LOCAL_STORAGE_KEYS)[keyof typeof LOCAL_STORAGE_KEYS];
export type SessionStorageKey = (typeof SESSION_STORAGE_KEYS)[keyof typeof SESSION_STORAGE_KEYS];
