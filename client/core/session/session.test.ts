import type { StoreApi } from 'zustand/vanilla';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { resetSessionEndState } from '../api/client';
import { installFakeFetch, json, makeToken, TEST_USER } from '../api/testSupport';
import { resetTokenState } from '../api/tokens';
import { resetTextTables, setTextTables } from '../i18n';
import {
  channelMessageStore,
  conversationStore,
  friendsStore,
  presencePreferenceStore,
  readStateStore,
  realtimeStatusStore,
  serverStore,
  toastStore,
  workspaceStore,
} from '../stores';
import { authStore } from './authStore';
import { exchangeHandoffCode, resetHandoffCodes } from './handoff';
import { configureSignOut, resetSignOutSteps } from './signOut';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  resetTokenState();
  resetSessionEndState();
  resetHandoffCodes();
  resetSignOutSteps();
  authStore.setState({ user: null, isAuthenticated: false });
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetTextTables();
});

describe('AuthStore', () => {
  test('setAuth writes the three keys and signs in', () => {
    authStore.getState().setAuth(TEST_USER, 'access', 'refresh');
    expect(localStorage.getItem('accessToken')).toBe('access');
    expect(localStorage.getItem('refreshToken')).toBe('refresh');
    expect(JSON.parse(localStorage.getItem('user')!)).toEqual(TEST_USER);
    expect(authStore.getState()).toMatchObject({ user: TEST_USER, isAuthenticated: true });
  });

  test('updateUser merges into the held user and rewrites the stored record; nothing when signed out', () => {
    authStore.getState().updateUser({ displayName: 'Nobody' });
    expect(authStore.getState().user).toBeNull();
    expect(localStorage.getItem('user')).toBeNull();

    authStore.getState().setAuth(TEST_USER, 'access', 'refresh');
    authStore.getState().updateUser({ displayName: 'Alexandra', status: 'idle' });
    expect(authStore.getState().user).toMatchObject({
      displayName: 'Alexandra',
      status: 'idle',
      username: 'alex',
    });
    expect(JSON.parse(localStorage.getItem('user')!)).toMatchObject({ displayName: 'Alexandra' });
  });

  test.each([
    ['a user without an access token', { user: JSON.stringify(TEST_USER) }],
    ['an access token without a user', { accessToken: 'access' }],
  ])('restoring %s signs nobody in', (_label, stored) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    authStore.getState().initFromStorage();
    expect(authStore.getState().isAuthenticated).toBe(false);
  });

  test('restoring fills missing user fields with their defaults', () => {
    localStorage.setItem('accessToken', 'access');
    localStorage.setItem('user', JSON.stringify({ id: 'u1', username: 'alex', theme: 'dark' }));
    authStore.getState().initFromStorage();
    expect(authStore.getState().isAuthenticated).toBe(true);
    expect(authStore.getState().user).toEqual({
      id: 'u1',
      username: 'alex',
      displayName: '',
      email: '',
      avatarUrl: null,
      bannerUrl: null,
      aboutMe: null,
      pronouns: null,
      status: 'offline',
      isPlatformAdmin: false,
      allowDirectMessagesFromNonFriends: true,
      theme: 'dark',
    });
  });

  test.each([['{not json'], ['"just text"'], ['null']])(
    'a stored user of %s starts signed out with a warning',
    (text) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      localStorage.setItem('accessToken', 'access');
      localStorage.setItem('user', text);
      expect(() => authStore.getState().initFromStorage()).not.toThrow();
      expect(authStore.getState().isAuthenticated).toBe(false);
      expect(warn).toHaveBeenCalled();
    },
  );
});

describe('orderly sign-out', () => {
  test('leaves voice before stopping realtime, then clears storage and resets every store in order', async () => {
    const order: string[] = [];
    let releaseVoice: () => void = () => undefined;
    const voiceLeft = new Promise<void>((resolve) => (releaseVoice = resolve));
    configureSignOut({
      leaveVoice: async () => {
        order.push('leave voice');
        await voiceLeft;
      },
      stopRealtime: () => {
        order.push('stop realtime');
      },
      resetVoiceStore: () => {
        order.push('reset voice');
      },
    });
    const stores = {
      presence: presencePreferenceStore,
      messages: channelMessageStore,
      realtime: realtimeStatusStore,
      servers: serverStore,
      readStates: readStateStore,
      friends: friendsStore,
      conversations: conversationStore,
      workspace: workspaceStore,
    };
    for (const [name, store] of Object.entries(stores) as [
      string,
      StoreApi<{ reset: () => void }>,
    ][]) {
      const original = store.getState().reset;
      store.setState({
        reset: () => {
          order.push(`reset ${name}`);
          original();
        },
      });
    }

    authStore.getState().setAuth(TEST_USER, 'access', 'refresh');
    sessionStorage.setItem('murvane.voice.resume', '{"channelId":"c1"}');
    presencePreferenceStore.getState().setPreference('dnd');
    const done = authStore.getState().logout();
    await Promise.resolve();
    expect(order).toEqual(['leave voice']);
    releaseVoice();
    await done;

    expect(order).toEqual([
      'leave voice',
      'stop realtime',
      'reset presence',
      'reset messages',
      'reset realtime',
      'reset servers',
      'reset readStates',
      'reset voice',
      'reset friends',
      'reset conversations',
      'reset workspace',
    ]);
    expect(authStore.getState()).toMatchObject({ user: null, isAuthenticated: false });
    for (const key of ['accessToken', 'refreshToken', 'user', 'presencePreference']) {
      expect(localStorage.getItem(key)).toBeNull();
    }
    expect(sessionStorage.getItem('murvane.voice.resume')).toBeNull();
    expect(presencePreferenceStore.getState().preference).toBe('online');
  });

  test('a failing step does not keep the user signed in', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    configureSignOut({ leaveVoice: () => Promise.reject(new Error('room gone')) });
    authStore.getState().setAuth(TEST_USER, 'access', 'refresh');
    await authStore.getState().logout();
    expect(authStore.getState().isAuthenticated).toBe(false);
    expect(localStorage.getItem('accessToken')).toBeNull();
  });

  test('the sign-out makes no request to the service', async () => {
    const { calls } = installFakeFetch(() => json(200, {}));
    authStore.getState().setAuth(TEST_USER, makeToken(3600), 'refresh');
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    await authStore.getState().logout();
    expect(calls).toHaveLength(0);
  });
});

describe('handoff exchange', () => {
  const grant = () => ({ user: TEST_USER, accessToken: makeToken(3600), refreshToken: 'r' });

  test('the same code delivered twice is exchanged once, and the invite follows the session', async () => {
    const { calls } = installFakeFetch(() => json(200, grant()));
    const acceptInvite = vi.fn(() => {
      expect(authStore.getState().isAuthenticated).toBe(true);
    });
    await expect(exchangeHandoffCode('code-1', 'invite-1', { acceptInvite })).resolves.toBe(true);
    await expect(exchangeHandoffCode('code-1', 'invite-1', { acceptInvite })).resolves.toBe(false);
    expect(calls).toHaveLength(1);
    expect(calls[0].body).toEqual({ code: 'code-1' });
    expect(acceptInvite).toHaveBeenCalledExactlyOnceWith('invite-1');
  });

  test('a failed exchange shows the failure text and lets a later delivery try again', async () => {
    setTextTables({
      en: { 'app.handoff.failed': 'Desktop session handoff could not be completed' },
      tr: {},
    });
    const errors = vi.spyOn(toastStore.getState(), 'error');
    let answer = json(400, { code: 'auth.brand_new' });
    const { calls } = installFakeFetch(() => answer);
    await expect(exchangeHandoffCode('code-2')).resolves.toBe(false);
    expect(errors).toHaveBeenCalledWith('Desktop session handoff could not be completed');
    answer = json(200, grant());
    await expect(exchangeHandoffCode('code-2')).resolves.toBe(true);
    expect(calls).toHaveLength(2);
  });
});
