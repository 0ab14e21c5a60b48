import { afterEach, describe, expect, it, vi } from 'vitest';
import { createPresencePreferenceStore } from './presencePreferenceStore';
import { createRealtimeStatusStore } from './realtimeStatusStore';
import { createToastStore, TOAST_LIFETIME_MS } from './toastStore';
import { createWorkspaceStore } from './workspaceStore';
import type { SocialContact } from '../types';

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe('ToastStore', () => {
  it('adds toasts with base-36 ids and removes each after its lifetime', () => {
    vi.useFakeTimers();
    const store = createToastStore();
    const first = store.getState().success('Saved');
    vi.advanceTimersByTime(1000);
    store.getState().error('Failed');
    store.getState().add('Plain');
    expect(first).toMatch(/^[0-9a-z]+$/);
    expect(store.getState().toasts.map((toast) => toast.type)).toEqual([
      'success',
      'error',
      'info',
    ]);
    vi.advanceTimersByTime(TOAST_LIFETIME_MS - 1000);
    expect(store.getState().toasts.map((toast) => toast.message)).toEqual(['Failed', 'Plain']);
    vi.advanceTimersByTime(1000);
    expect(store.getState().toasts).toEqual([]);
  });

  it('remove drops a toast at once', () => {
    vi.useFakeTimers();
    const store = createToastStore();
    const id = store.getState().info('Hello');
    store.getState().remove(id);
    expect(store.getState().toasts).toEqual([]);
    vi.runAllTimers();
  });
});

describe('PresencePreferenceStore', () => {
  it.each([
    { stored: null, expected: 'online' },
    { stored: 'dnd', expected: 'dnd' },
    { stored: 'busy', expected: 'online' },
  ])('starts from the stored value $stored', ({ stored, expected }) => {
    if (stored !== null) localStorage.setItem('presencePreference', stored);
    expect(createPresencePreferenceStore().getState().preference).toBe(expected);
  });

  it('writes the key on set and removes it on reset', () => {
    const store = createPresencePreferenceStore();
    store.getState().setPreference('idle');
    expect(localStorage.getItem('presencePreference')).toBe('idle');
    store.getState().reset();
    expect(localStorage.getItem('presencePreference')).toBeNull();
    expect(store.getState().preference).toBe('online');
  });

  it('works in memory when storage throws', () => {
    const throwing = () => {
      throw new Error('denied');
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = createPresencePreferenceStore(throwing);
    store.getState().setPreference('dnd');
    expect(store.getState().preference).toBe('dnd');
    expect(warn).toHaveBeenCalled();
  });
});

describe('RealtimeStatusStore', () => {
  it('keeps one typing entry per user, latest last', () => {
    const store = createRealtimeStatusStore();
    const entry = (userId: string) => ({
      channelId: 'c1',
      userId,
      username: userId,
      displayName: userId,
    });
    store.getState().setTyping('c1', entry('a'));
    store.getState().setTyping('c1', entry('b'));
    store.getState().setTyping('c1', entry('a'));
    expect(store.getState().typing.c1.map((e) => e.userId)).toEqual(['b', 'a']);
    store.getState().clearTyping('c1', 'b');
    store.getState().clearTyping('c1', 'a');
    expect(store.getState().typing).toEqual({});
    store.getState().setStatus('connected');
    store.getState().setLatency(42);
    store.getState().reset();
    expect(store.getState()).toMatchObject({ status: 'disconnected', latencyMs: null, typing: {} });
  });
});

describe('WorkspaceStore', () => {
  const contact: SocialContact = {
    userId: 'u1',
    username: 'u1',
    displayName: 'U',
    avatarUrl: null,
    status: 'online',
    directConversationId: null,
    friendsSince: null,
    isFriend: false,
    sharedServers: [],
    sharedServerLabel: '',
  };

  it('the three selections exclude each other', () => {
    const store = createWorkspaceStore();
    store.getState().setSelectedFriendId('f1');
    store.getState().setSelectedConversationId('v1');
    expect(store.getState()).toMatchObject({
      selectedFriendId: null,
      selectedConversationId: 'v1',
    });
    store.getState().setSelectedDirectContact(contact);
    expect(store.getState()).toMatchObject({
      selectedConversationId: null,
      selectedDirectContact: contact,
    });
  });

  it('a new direct conversation updates the selected contact only', () => {
    const store = createWorkspaceStore();
    store.getState().setSelectedDirectContact(contact);
    store.getState().updateSelectedDirectConversationId('someone-else', 'v9');
    expect(store.getState().selectedConversationId).toBeNull();
    store.getState().updateSelectedDirectConversationId('u1', 'v1');
    expect(store.getState().selectedConversationId).toBe('v1');
    expect(store.getState().selectedDirectContact?.directConversationId).toBe('v1');
  });
});
