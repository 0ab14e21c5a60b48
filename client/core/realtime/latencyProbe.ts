// Round-trip time to the hub, measured with `Ping` every 20 s while connected.
import { realtimeStatusStore } from '../stores/realtimeStatusStore';
import { HubConnectionState } from './hub';
import { realtimeServices } from './services';
import { realtimeState } from './state';

export const LATENCY_PROBE_INTERVAL_MS = 20000;

function setLatency(ms: number | null): void {
  realtimeStatusStore.getState().setLatency(ms);
}

async function measure(generation: number): Promise<void> {
  const hub = realtimeState.connection;
  if (!hub || hub.state !== HubConnectionState.Connected) {
    setLatency(null);
    return;
  }
  const { now } = realtimeServices();
  const began = now();
  try {
    await hub.invoke('Ping');
    if (generation !== realtimeState.probeGeneration) return;
    setLatency(Math.max(0, Math.round(now() - began)));
  } catch {
    if (generation === realtimeState.probeGeneration) setLatency(null);
  }
}

async function run(generation: number): Promise<void> {
  await measure(generation);
  if (generation !== realtimeState.probeGeneration) return;
  realtimeState.pingTimer = setTimeout(() => {
    realtimeState.pingTimer = null;
    void run(generation);
  }, LATENCY_PROBE_INTERVAL_MS);
}

export function stopLatencyProbe(): void {
  if (realtimeState.pingTimer !== null) clearTimeout(realtimeState.pingTimer);
  realtimeState.pingTimer = null;
  realtimeState.probeGeneration += 1;
}

/** Measures at once, then every 20 s after each measurement ends, until stopped. */
export function restartLatencyProbe(): void {
  stopLatencyProbe();
  void run(realtimeState.probeGeneration);
}
