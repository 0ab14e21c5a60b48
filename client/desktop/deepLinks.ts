// Incoming murvane: links: a session handoff (murvane://auth?code=&invite=) or
// an invite (murvane://invite/<code>).
import { invokeHost, isDesktopHost, listenHost } from './hostBridge';

export interface DeepLinkResult {
  handoffCode: string | null;
  inviteCode: string | null;
}

export const DEEP_LINK_EVENT = 'deep-link://new-url';

const empty = (): DeepLinkResult => ({ handoffCode: null, inviteCode: null });

function code(value: string | null): string | null {
  const trimmed = value?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

export function parseDeepLink(address: string): DeepLinkResult {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return empty();
  }
  if (url.protocol !== 'murvane:') return empty();
  let host = url.host;
  let path = url.pathname;
  // Older web engines keep the authority of unknown schemes in the path.
  if (host === '' && path.startsWith('//')) {
    const rest = path.slice(2);
    const slash = rest.indexOf('/');
    host = slash < 0 ? rest : rest.slice(0, slash);
    path = slash < 0 ? '' : rest.slice(slash);
  }
  // Without "//" there is no host: "murvane:invite/abc" is not a link of ours.
  switch (host.toLowerCase()) {
    case 'auth':
      return {
        handoffCode: code(url.searchParams.get('code')),
        inviteCode: code(url.searchParams.get('invite')),
      };
    case 'invite':
      return { handoffCode: null, inviteCode: code(path.replace(/^\/+/, '')) };
    default:
      return empty();
  }
}

/** The codes of the first link that carries any; empty when none does. */
export function parseDeepLinks(list: readonly string[] | null | undefined): DeepLinkResult {
  for (const address of list ?? []) {
    const result = parseDeepLink(address);
    if (result.handoffCode !== null || result.inviteCode !== null) return result;
  }
  return empty();
}

function urlsOf(payload: unknown): string[] {
  const urls =
    typeof payload === 'object' && payload !== null && 'urls' in payload
      ? (payload as { urls: unknown }).urls
      : payload;
  return Array.isArray(urls) ? urls.filter((url): url is string => typeof url === 'string') : [];
}

/** Links that open the running application; resolves with the stop. */
export async function subscribeDeepLinks(
  handler: (result: DeepLinkResult) => void,
): Promise<() => void> {
  if (!isDesktopHost()) return () => undefined;
  return listenHost(DEEP_LINK_EVENT, (payload) => handler(parseDeepLinks(urlsOf(payload))));
}

/** The links the application was started with, parsed. */
export async function readStartDeepLinks(): Promise<DeepLinkResult> {
  if (!isDesktopHost()) return empty();
  return parseDeepLinks(urlsOf(await invokeHost('deep_link_get_current')));
}
