// The hub connection as the realtime module uses it, and the one place that
// builds a real SignalR connection. Tests hand the module a fake through the
// factory instead.
import { HubConnectionBuilder, HubConnectionState, LogLevel } from '@microsoft/signalr';

export { HubConnectionState };

/** Retry delays after a lost connection; after the last one the connection closes. */
export const RECONNECT_DELAYS_MS = [0, 1000, 3000, 5000, 10000];
/** Silence from the hub that counts as a lost connection. */
export const SERVER_TIMEOUT_MS = 30000;
/** The client pings when it has sent nothing for this long. */
export const KEEP_ALIVE_INTERVAL_MS = 15000;

/** The part of a SignalR hub connection the module relies on. */
export interface RealtimeHub {
  readonly state: HubConnectionState;
  start(): Promise<void>;
  stop(): Promise<void>;
  invoke(method: string, ...args: unknown[]): Promise<unknown>;
  on(event: string, handler: (...args: unknown[]) => void): void;
  onclose(callback: (error?: Error) => void): void;
  onreconnecting(callback: (error?: Error) => void): void;
  onreconnected(callback: (connectionId?: string) => void): void;
}

export interface HubOptions {
  url: string;
  /** Asked at every connect and reconnect; empty text when there is no token. */
  accessTokenFactory: () => Promise<string>;
}

export type HubFactory = (options: HubOptions) => RealtimeHub;

/** A SignalR JSON hub connection with the transport negotiated by the hub. */
export const createSignalRHub: HubFactory = ({ url, accessTokenFactory }) =>
  new HubConnectionBuilder()
    .withUrl(url, { accessTokenFactory })
    .withAutomaticReconnect(RECONNECT_DELAYS_MS)
    .withServerTimeout(SERVER_TIMEOUT_MS)
    .withKeepAliveInterval(KEEP_ALIVE_INTERVAL_MS)
    .configureLogging(LogLevel.Warning)
    .build();
