// The start address may carry a handoff code (`code`) and an invite code
// (`invite`) from the service's web pages.

export interface StartAddressCodes {
  handoffCode: string | null;
  inviteCode: string | null;
}

function param(params: URLSearchParams, name: string): string | null {
  const value = params.get(name)?.trim() ?? '';
  return value === '' ? null : value;
}

/**
 * Reads both codes and, when either is present, removes both parameters from
 * the address bar without a reload, so a reload does not deliver them again.
 */
export function takeStartAddressCodes(
  location: Pick<Location, 'href'> = window.location,
  history: Pick<History, 'replaceState' | 'state'> = window.history,
): StartAddressCodes {
  let url: URL;
  try {
    url = new URL(location.href);
  } catch {
    return { handoffCode: null, inviteCode: null };
  }
  const handoffCode = param(url.searchParams, 'code');
  const inviteCode = param(url.searchParams, 'invite');
  if (handoffCode !== null || inviteCode !== null) {
    url.searchParams.delete('code');
    url.searchParams.delete('invite');
    try {
      history.replaceState(history.state, '', url.toString());
    } catch (error) {
      console.warn('[app] the start address could not be cleaned', error);
    }
  }
  return { handoffCode, inviteCode };
}
