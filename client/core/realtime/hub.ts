// The hub connection as the realtime module uses it, and the one place that
// builds a real SignalR connection. Tests hand the module a fake through the
// factory instead.
import {
  DefaultHttpClient,
  HttpClient,
  HttpError,
  HubConnectionBuilder,
  HubConnectionState,
  LogLevel,
  NullLogger,
  type HttpRequest,
  type HttpResponse,
} from '@microsoft/signalr';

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

/** A start the hub answered with a failing HTTP status (its negotiation, mostly). */
export class HubStartError extends Error {
  constructor(
    readonly status: number,
    options?: { cause?: unknown },
  ) {
    super(`the hub answered ${status}`, options);
    this.name = 'HubStartError';
  }
}

/** The HTTP status a failed start was refused with, or null when none came. */
export function hubRefusalStatus(error: unknown): number | null {
  if (error instanceof HubStartError) return error.status;
  if (error instanceof HttpError) return error.statusCode;
  return null;
}

/**
 * The SignalR client folds a refused negotiation into an error that keeps
 * the status only in its text; this client notes the status on the way.
 */
class StatusNotingHttpClient extends HttpClient {
  /** The last failing status answered since `forget`. */
  refusal: number | null = null;

  constructor(private readonly inner: HttpClient) {
    super();
  }

  forget(): void {
    this.refusal = null;
  }

  override async send(request: HttpRequest): Promise<HttpResponse> {
    try {
      const response = await this.inner.send(request);
      if (response.statusCode >= 400) this.refusal = response.statusCode;
      return response;
    } catch (error) {
      if (error instanceof HttpError) this.refusal = error.statusCode;
      throw error;
    }
  }

  override getCookieString(url: string): string {
    return this.inner.getCookieString(url);
  }
}

/** A SignalR JSON hub connection with the transport negotiated by the hub. */
export const createSignalRHub: HubFactory = ({ url, accessTokenFactory }) => {
  const httpClient = new StatusNotingHttpClient(new DefaultHttpClient(NullLogger.instance));
  const connection = new HubConnectionBuilder()
    .withUrl(url, { accessTokenFactory, httpClient })
    .withAutomaticReconnect(RECONNECT_DELAYS_MS)
    .withServerTimeout(SERVER_TIMEOUT_MS)
    .withKeepAliveInterval(KEEP_ALIVE_INTERVAL_MS)
    .configureLogging(LogLevel.Warning)
    .build();
  return {
    get state() {
      return connection.state;
    },
    async start() {
      httpClient.forget();
      try {
        await connection.start();
      } catch (error) {
        const status = httpClient.refusal;
        throw status === null ? error : new HubStartError(status, { cause: error });
      }
    },
    stop: () => connection.stop(),
    invoke: (method, ...args) => connection.invoke(method, ...args),
    on: (event, handler) => connection.on(event, handler),
    onclose: (callback) => connection.onclose(callback),
    onreconnecting: (callback) => connection.onreconnecting(callback),
    onreconnected: (callback) => connection.onreconnected(callback),
  };
};
