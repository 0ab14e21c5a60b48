// Where the client finds the service. Both origins are build settings
// (MURVANE_SERVICE_ORIGIN, MURVANE_WEB_ORIGIN; see client/vite.config.ts).
// Left unset, a page served over http(s) — the web build the service serves
// itself — talks to the origin that served it, and the desktop app talks to
// the reference service on loopback.

export const DEFAULT_SERVICE_ORIGIN = 'http://127.0.0.1:8787';

function trimTrailingSlash(origin: string): string {
  return origin.replace(/\/+$/, '');
}

/** The origin the client talks to, from the build setting and the page's own address. */
export function resolveServiceOrigin(configured: string, pageAddress: string | undefined): string {
  if (configured.trim() !== '') return trimTrailingSlash(configured.trim());
  if (pageAddress) {
    try {
      const page = new URL(pageAddress);
      if (page.protocol === 'http:' || page.protocol === 'https:') return page.origin;
    } catch {
      // Not an address: fall through to the default.
    }
  }
  return DEFAULT_SERVICE_ORIGIN;
}

const pageAddress = typeof window === 'undefined' ? undefined : window.location.href;

export const serviceOrigin = resolveServiceOrigin(__MURVANE_SERVICE_ORIGIN__, pageAddress);
export const webOrigin =
  __MURVANE_WEB_ORIGIN__.trim() !== ''
    ? trimTrailingSlash(__MURVANE_WEB_ORIGIN__.trim())
    : serviceOrigin;
export const restBase = `${serviceOrigin}/api`;
export const hubAddress = `${serviceOrigin}/hubs/chat`;
