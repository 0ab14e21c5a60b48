// A lower-level way to call the service for the realtime module: it adds the
// bearer header and retries once after a 401, but never signs the user out.
import { ApiError, isAbortError } from './errors';
import { getAccessToken } from './tokens';

export interface AuthorizedFetchSettings {
  /** The token must stay valid at least this long, in seconds. 60 unless given. */
  minValiditySeconds?: number;
  /** Renew the token and send once more after a 401. On unless turned off. */
  retryOn401?: boolean;
  /** Restart the realtime connection when a refresh happens. On unless turned off. */
  restartRealtime?: boolean;
}

function withBearer(init: RequestInit, token: string): RequestInit {
  const headers = new Headers(init.headers);
  headers.set('Authorization', `Bearer ${token}`);
  return { ...init, headers };
}

async function send(url: string, init: RequestInit): Promise<Response> {
  try {
    return await fetch(url, init);
  } catch (error) {
    if (isAbortError(error)) throw error;
    throw new ApiError('network', 0, null, { cause: error });
  }
}

/**
 * Sends `init` to the absolute address `url` with the session's token. Null
 * when no access token can be had (no request is made). Otherwise the
 * response as it is, failing statuses included.
 */
export async function authorizedFetch(
  url: string,
  init: RequestInit = {},
  settings: AuthorizedFetchSettings = {},
): Promise<Response | null> {
  const { minValiditySeconds = 60, retryOn401 = true, restartRealtime = true } = settings;
  // The first token comes without a restart: only a refresh forced by a 401
  // means the connection's own token is stale as well.
  const token = await getAccessToken({ minValiditySeconds });
  if (!token) return null;
  const response = await send(url, withBearer(init, token));
  if (response.status !== 401 || !retryOn401) return response;
  const renewed = await getAccessToken({
    forceRefresh: true,
    minValiditySeconds: 0,
    restartRealtime,
  });
  if (!renewed) return response;
  return send(url, withBearer(init, renewed));
}
