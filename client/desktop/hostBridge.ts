// The message bridge to the native host. The host injects
// `window.__MURVANE_HOST__` into the web view; in an ordinary browser it is
// absent and every host feature takes its browser path.

export type HostEventHandler = (payload: unknown) => void;

export interface HostBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(eventName: string, handler: HostEventHandler): () => void;
}

declare global {
  interface Window {
    __MURVANE_HOST__?: HostBridge;
  }
}

function bridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__MURVANE_HOST__;
}

export function isDesktopHost(): boolean {
  return bridge() !== undefined;
}

export function invokeHost<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const host = bridge();
  if (!host) return Promise.reject(new Error(`host command ${name} needs the desktop host`));
  return host.invoke(name, args) as Promise<T>;
}

/** Listens to a host event; outside the host the returned stop does nothing. */
export function listenHost(eventName: string, handler: HostEventHandler): () => void {
  const host = bridge();
  if (!host) return () => undefined;
  return host.listen(eventName, handler);
}
