import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { apiHooks, resetApiHooks } from '../api/hooks';
import { authStore } from '../session/authStore';
import { resetSignOutSteps } from '../session/signOut';
import { realtimeStatusStore } from '../stores';
import { joinServer } from './connection';
import { getRealtimeGroups } from './state';
import { flush, setUpHarness, tearDownHarness, type Harness } from './testKit';
import { wireRealtimeIntoSession } from './wiring';

let h: Harness;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  h = setUpHarness();
  wireRealtimeIntoSession();
});

afterEach(() => {
  resetApiHooks();
  resetSignOutSteps();
  tearDownHarness();
  vi.useRealTimers();
});

it('the orderly sign-out stops the connection and forgets the groups', async () => {
  await joinServer('s1');
  await flush();
  const hub = h.hub();
  await authStore.getState().logout();
  expect(hub.stopCount).toBe(1);
  expect(getRealtimeGroups().desiredServerIds).toEqual([]);
  expect(realtimeStatusStore.getState().status).toBe('disconnected');
});

it('a token refresh restarts the connection on a new hub', async () => {
  await joinServer('s1');
  await flush();
  await apiHooks().restartRealtime();
  await flush();
  expect(h.hubs).toHaveLength(2);
  expect(h.hub().methodsSince()).toEqual(['JoinServer s1']);
});
