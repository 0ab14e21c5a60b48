// Trading a one-time handoff code from the service's web sign-in for a
// session. The same code may arrive twice (start address and deep link); it
// is exchanged once unless the exchange fails.
import { authApi } from '../api/endpoints/auth';
import { getApiErrorText } from '../api/errorText';
import { toast } from '../stores/toastStore';
import { authStore } from './authStore';

const takenUpCodes = new Set<string>();

export interface HandoffOptions {
  /** Accepts the invite that came with the code, after the session is stored. */
  acceptInvite?: (inviteCode: string) => Promise<void> | void;
}

/** Exchanges `code` for a session; true when this call signed the user in. */
export async function exchangeHandoffCode(
  code: string,
  inviteCode?: string | null,
  options: HandoffOptions = {},
): Promise<boolean> {
  if (takenUpCodes.has(code)) return false;
  takenUpCodes.add(code);
  let signedIn = false;
  try {
    const grant = await authApi.exchangeHandoff(code);
    authStore.getState().setAuth(grant.user, grant.accessToken, grant.refreshToken);
    signedIn = true;
  } catch (error) {
    // Forget the code so that a later delivery of it is tried anew.
    takenUpCodes.delete(code);
    toast.error(getApiErrorText(error, 'app.handoff.failed'));
    return false;
  }
  if (inviteCode && options.acceptInvite) {
    try {
      await options.acceptInvite(inviteCode);
    } catch (error) {
      console.warn('[app] accepting the invite of a handoff failed', error);
    }
  }
  return signedIn;
}

/** Forgets every code taken up (tests). */
export function resetHandoffCodes(): void {
  takenUpCodes.clear();
}
