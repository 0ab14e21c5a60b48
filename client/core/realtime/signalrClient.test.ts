// @vitest-environment node
// The module with the official SignalR client against a hub on loopback.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelMessageStore, realtimeStatusStore } from '../stores';
import { joinChannel, joinServer, sendTyping, startSignalR, stopSignalR } from './connection';
import { startHubTestServer, type HubTestServer } from './hubTestServer';
import { configureRealtime, resetRealtimeServices } from './services';
import { resetRealtimeState } from './state';
import { message } from './testKit';

let hub: HubTestServer;
let token: string;
const refreshSession = vi.fn(async () => false);

async function until(condition: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + 5000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  // The SignalR client logs refused negotiations as errors.
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  hub = await startHubTestServer();
  token = 'token-1';
  refreshSession.mockReset().mockResolvedValue(false);
  resetRealtimeState();
  resetRealtimeServices();
  realtimeStatusStore.getState().reset();
  channelMessageStore.getState().reset();
  configureRealtime({
    hubUrl: hub.url,
    restBase: 'http://127.0.0.1:1/api',
    getAccessToken: async () => token,
    hasStoredAccessToken: () => true,
    refreshSession,
    storedUserId: () => 'me',
    authorizedFetch: async () => null,
  });
});

afterEach(async () => {
  await stopSignalR();
  await hub.close();
  resetRealtimeServices();
});

describe('with the official SignalR client', () => {
  it('connects with the bearer token, joins the wanted groups and sends typing', async () => {
    joinServer('s1');
    joinChannel('c1');
    await startSignalR();
    await until(() => hub.invocations.some((i) => i.target === 'JoinChannel'), 'the channel join');
    expect(realtimeStatusStore.getState().status).toBe('connected');
    expect(hub.tokens.every((t) => t === 'token-1')).toBe(true);
    await sendTyping('c1');
    const groupCalls = hub.invocations.filter((i) => i.target !== 'Ping');
    expect(groupCalls).toEqual([
      { target: 'JoinServer', arguments: ['s1'] },
      { target: 'JoinChannel', arguments: ['c1'] },
      { target: 'StartTyping', arguments: ['c1'] },
    ]);
    await until(() => realtimeStatusStore.getState().latencyMs !== null, 'the latency');
  });

  it('applies events pushed by the hub to the stores', async () => {
    await startSignalR();
    hub.push('NewMessage', message('m1', 'c1'));
    hub.push('MessageDeleted', 'not an object');
    await until(
      () => (channelMessageStore.getState().messages.c1 ?? []).length === 1,
      'the message',
    );
    expect(realtimeStatusStore.getState().status).toBe('connected');
  });

  it('renews a refused token once and connects with the new one', async () => {
    hub.refusedTokens.add('token-1');
    refreshSession.mockImplementation(async () => {
      token = 'token-2';
      return true;
    });
    await startSignalR();
    expect(refreshSession).toHaveBeenCalledTimes(1);
    expect(realtimeStatusStore.getState().status).toBe('connected');
    expect(hub.tokens).toContain('token-2');
  });

  it('is disconnected when the renewed token is refused as well', async () => {
    hub.refusedTokens.add('token-1');
    refreshSession.mockResolvedValue(true);
    await startSignalR();
    expect(refreshSession).toHaveBeenCalledTimes(1);
    expect(realtimeStatusStore.getState().status).toBe('disconnected');
  });
});
