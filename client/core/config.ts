// Where the client finds the service. Both origins are build settings
// (MURVANE_SERVICE_ORIGIN, MURVANE_WEB_ORIGIN); see client/vite.config.ts.

function trimTrailingSlash(origin: string): string {
  return origin.replace(/\/+$/, '');
}

export const serviceOrigin = trimTrailingSlash(__MURVANE_SERVICE_ORIGIN__);
export const webOrigin = trimTrailingSlash(__MURVANE_WEB_ORIGIN__);
export const restBase = `${serviceOrigin}/api`;
export const hubAddress = `${serviceOrigin}/hubs/chat`;
