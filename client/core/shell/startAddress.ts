// The start address may carry a handoff code (`code`) and an invite code
// (`invite`) from the service's web pages, or be a shareable invite link
// itself: `/{lang}/invite/{code}` (the language segment may be left out).

export interface StartAddressCodes {
  handoffCode: string | null;
  inviteCode: string | null;
}

function param(params: URLSearchParams, name: string): string | null {
  const value = params.get(name)?.trim() ?? '';
  return value === '' ? null : value;
}

const INVITE_PATH = /^\/(?:[A-Za-z]{2}(?:-[A-Za-z0-9]{2,8})?\/)?invite\/([^/]+)\/?$/;

/** The code of an invite link's path; null for any other path. */
export function inviteCodeFromPath(pathname: string): string | null {
  const match = INVITE_PATH.exec(pathname);
  if (!match) return null;
  let code: string;
  try {
    code = decodeURIComponent(match[1]!).trim();
  } catch {
    // A malformed escape is no code anybody was given.
    return null;
  }
  return code === '' || code.includes('/') ? null : code;
}

/**
 * Reads both codes and, when either is present, removes them from the
 * address bar without a reload (the parameters, and an invite link's path,
 * which becomes the application's root), so a reload does not deliver them
 * again. An invite in the query wins over one in the path.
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
  const pathInvite = inviteCodeFromPath(url.pathname);
  const inviteCode = param(url.searchParams, 'invite') ?? pathInvite;
  if (handoffCode !== null || inviteCode !== null) {
    url.searchParams.delete('code');
    url.searchParams.delete('invite');
    if (pathInvite !== null) url.pathname = '/';
    try {
      history.replaceState(history.state, '', url.toString());
    } catch (error) {
      console.warn('[app] the start address could not be cleaned', error);
    }
  }
  return { handoffCode, inviteCode };
}
