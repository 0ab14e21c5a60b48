export { authStore, createAuthStore, storeSessionGrant, useAuthStore } from './authStore';
export type { AuthStore, AuthStoreActions, AuthStoreState } from './authStore';
export { toCurrentUser, toSessionGrant } from './currentUser';
export { exchangeHandoffCode, type HandoffOptions } from './handoff';
export { configureSignOut, type SignOutSteps } from './signOut';
export {
  clearStoredSession,
  readStoredAccessToken,
  readStoredRefreshToken,
  type SessionGrant,
} from './storedSession';
