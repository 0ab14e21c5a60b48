// Messages between bench/hub-broadcast.ts and its worker processes.

export interface WorkerSetup {
  /** 'hub': SignalR clients of the service; 'raw': plain WebSockets of the floor server. */
  kind: 'hub' | 'raw';
  origin: string;
  /** One access token per connection to open (for 'raw', only the count matters). */
  tokens: string[];
  serverId: string;
  channelId: string;
}

export type ToWorker =
  | { type: 'setup'; setup: WorkerSetup }
  /** Starts a phase: from now on events stamped with `phase` count. */
  | { type: 'phase'; phase: number; eventsPerConnection: number }
  | { type: 'report' }
  | { type: 'close' };

export type FromWorker =
  | { type: 'ready'; connections: number }
  | { type: 'failed'; error: string }
  /** The phase is set: events stamped with it count from now on. */
  | { type: 'phase-set'; phase: number }
  /** Every connection of the worker has had all the phase's events. */
  | { type: 'done'; phase: number }
  | {
      type: 'report';
      phase: number;
      delivered: number;
      expected: number;
      /** Send-to-delivery times in ms. */
      latencies: Float64Array;
      /** Monotonic time of the last delivery, ms. */
      lastAt: number;
      /** Events of another phase, or unreadable ones. */
      stray: number;
      /** Connections that ended. */
      closed: number;
    }
  | { type: 'closed' };

/** Message text carrying its phase and the sender's monotonic clock in ms. */
export function stamp(phase: number, sentAtMs: number, filler = ''): string {
  return `bench ${phase} ${sentAtMs.toFixed(3)}${filler}`;
}

export const STAMP_PATTERN = /^bench (\d+) (\d+(?:\.\d+)?)/;
