// Shared setup of the message action tests: a signed-in user, the REST client
// answered by a scripted fetch, and fresh stores.
import { vi } from 'vitest';
import { resetSessionEndState } from '../../core/api/client';
import {
  TEST_USER,
  installFakeFetch,
  json,
  makeToken,
  storeSession,
  type RecordedCall,
} from '../../core/api/testSupport';
import { resetTokenState } from '../../core/api/tokens';
import { authStore } from '../../core/session';
import { channelMessageStore, serverStore, toastStore } from '../../core/stores';
import type { ChannelMessage } from '../../core/types';
import { message } from '../content/testFixtures';
import { editingStore } from './editingStore';
import { revisionsRequest } from './revisionsRequest';

export const ME = TEST_USER.id;
export const OTHER = '22222222-2222-2222-2222-222222222222';
export const CH = 'c0000000-0000-4000-8000-000000000001';
export const SRV = 's0000000-0000-4000-8000-000000000001';

export type Route = (call: RecordedCall) => Response | undefined;

export function setUpActions(route: Route = () => undefined) {
  vi.useRealTimers();
  localStorage.clear();
  resetTokenState();
  resetSessionEndState();
  storeSession(makeToken(3600));
  authStore.setState({ isAuthenticated: true, user: TEST_USER });
  serverStore.getState().reset();
  channelMessageStore.getState().reset();
  toastStore.setState({ toasts: [] });
  editingStore.setState({ editingMessageId: null });
  revisionsRequest.setState({ messageId: null });
  const { calls } = installFakeFetch((call) => route(call) ?? json(204));
  return {
    calls,
    /** Calls other than GET, as "METHOD path". */
    writes: () => calls.filter((call) => call.method !== 'GET').map((c) => `${c.method} ${c.path}`),
  };
}

/** A message of the channel, put into the store as the timeline would hold it. */
export function heldMessage(extra: Partial<ChannelMessage> = {}): ChannelMessage {
  const held = message({ id: 'm-1', channelId: CH, authorId: OTHER, content: 'hello', ...extra });
  const store = channelMessageStore.getState();
  store.setMessages(CH, [...(store.messages[CH] ?? []), held], false, null);
  return held;
}

export function storedMessage(id: string): ChannelMessage | undefined {
  return channelMessageStore.getState().messages[CH]?.find((entry) => entry.id === id);
}

export function toasts(): { type: string; message: string }[] {
  return toastStore.getState().toasts.map(({ type, message: text }) => ({ type, message: text }));
}

/** An error answer of the service with a code. */
export function failure(status: number, code?: string): Response {
  return json(status, code ? { code, message: code } : {});
}
