import { act, cleanup, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installFakeFetch, json, makeToken, storeSession, grantBody } from '../api/testSupport';
import { authStore } from '../session/authStore';
import { resetHandoffCodes } from '../session/handoff';
import { serverStore } from '../stores';
import { createShellNavigation, type ShellNavigation } from './navigation';
import { RootView } from './RootView';
import { configureShell, resetShellServices } from './services';
import {
  createFakeServices,
  createFakeWorld,
  resetStores,
  server,
  settle,
  textChannel,
  toastTexts,
  type FakeServices,
  type FakeWorld,
} from './testKit';

let world: FakeWorld;
let services: FakeServices;
let nav: ShellNavigation;

function renderRoot() {
  return render(
    <StrictMode>
      <RootView navigation={nav} />
    </StrictMode>,
  );
}

beforeEach(() => {
  resetStores();
  localStorage.clear();
  sessionStorage.clear();
  resetHandoffCodes();
  authStore.setState({ isAuthenticated: false, user: null });
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  window.history.replaceState(null, '', '/');
  world = createFakeWorld();
  services = createFakeServices(world);
  configureShell(services);
  nav = createShellNavigation(() => services);
});

afterEach(() => {
  cleanup();
  resetShellServices();
  vi.unstubAllGlobals();
});

describe('root view', () => {
  test('signed in with no servers: empty state, both placeholders and the lost-connection banner', async () => {
    storeSession(makeToken(3600));
    renderRoot();
    expect(screen.getByText('Connection lost')).toBeTruthy();
    await act(settle);
    expect(document.querySelector('.loading-card')).toBeNull();
    expect(screen.getByText('You do not have a workspace yet')).toBeTruthy();
    expect(screen.getByText('Standing by')).toBeTruthy();
    expect(screen.getByText('NS')).toBeTruthy();
    expect(screen.getByText('Channel area is waiting')).toBeTruthy();
    expect(services.realtime.startSignalR).toHaveBeenCalled();
    expect(services.desktop.syncTrayMenu).toHaveBeenLastCalledWith(true, 'online');
    expect(services.desktop.setNotificationClickHandler).toHaveBeenCalled();
    expect(services.desktop.startPushToTalk).toHaveBeenCalled();
  });

  test('with a server: the waiting panel shows the focus text of the first text channel topic', async () => {
    storeSession(makeToken(3600));
    world.servers = [server('s1', { name: 'One' })];
    world.channels = { s1: [{ ...textChannel('t1', 's1'), topic: 'Launch week' }] };
    renderRoot();
    await act(settle);
    act(() => serverStore.getState().setActiveChannel(null));
    act(() => serverStore.getState().setActiveTextChannel(null));
    expect(screen.getByText('Waiting for channel selection')).toBeTruthy();
    expect(screen.getByText('Launch week')).toBeTruthy();
  });

  test('an invite in the start address is accepted once after the stored session is restored', async () => {
    storeSession(makeToken(3600));
    const gamma = server('s-gamma', { name: 'Gamma' });
    world.servers = [gamma];
    world.channels = { 's-gamma': [textChannel('g1', 's-gamma')] };
    world.invites.abc = { server: gamma };
    window.history.replaceState(null, '', '/?invite=abc');
    renderRoot();
    await act(settle);
    expect(window.location.search).toBe('');
    expect(services.api.invites.join).toHaveBeenCalledTimes(1);
    expect(serverStore.getState().activeServerId).toBe('s-gamma');
    expect(toastTexts()).toContain('success: Invite accepted');
  });

  test('an invite waits for the sign-in', async () => {
    world.invites.abc = { server: server('s-gamma') };
    window.history.replaceState(null, '', '/?invite=abc');
    installFakeFetch(() => json(404));
    renderRoot();
    await act(settle);
    expect(services.api.invites.join).not.toHaveBeenCalled();
    act(() => authStore.setState({ isAuthenticated: true, user: grantBody('x').user }));
    await act(settle);
    expect(services.api.invites.join).toHaveBeenCalledWith('abc');
  });

  test('a handoff address with an invite signs in, then accepts the invite', async () => {
    const gamma = server('s-gamma');
    world.servers = [gamma];
    world.invites.inv = { server: gamma };
    const { calls } = installFakeFetch((call) =>
      call.path === '/auth/handoff/exchange' ? json(200, grantBody(makeToken(3600))) : json(404),
    );
    window.history.replaceState(null, '', '/?code=hand&invite=inv');
    renderRoot();
    await act(settle);
    expect(window.location.search).toBe('');
    expect(calls.filter((call) => call.path === '/auth/handoff/exchange')).toHaveLength(1);
    expect(authStore.getState().isAuthenticated).toBe(true);
    expect(services.api.invites.join).toHaveBeenCalledTimes(1);
    expect(serverStore.getState().activeServerId).toBe('s-gamma');
  });

  test('the update screen holds the application until the check is idle', async () => {
    storeSession(makeToken(3600));
    services.desktop.initialUpdateState = () => ({
      phase: 'checking',
      version: null,
      detail: 'Checking for a new release...',
      progress: null,
      downloadedBytes: 0,
      totalBytes: null,
    });
    configureShell(services);
    renderRoot();
    await act(settle);
    expect(screen.getByText('Checking for a new release...')).toBeTruthy();
    expect(services.api.servers.getAll).not.toHaveBeenCalled();
    act(() => screen.getByText('Skip and continue to the app').click());
    await act(settle);
    expect(services.api.servers.getAll).toHaveBeenCalled();
  });

  test('signing out closes the page: notifications reset and realtime stopped', async () => {
    storeSession(makeToken(3600));
    renderRoot();
    await act(settle);
    services.realtime.stopSignalR.mockClear();
    act(() => authStore.setState({ isAuthenticated: false, user: null }));
    expect(services.realtime.stopSignalR).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.workspace-page')).toBeNull();
  });
});
