// The conversation operations through the real REST client against a
// scripted service.
import { beforeEach, describe, expect, it } from 'vitest';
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
import { authStore } from '../../core/session/authStore';
import { resetShellServices } from '../../core/shell/services';
import { emptyOverview, resetStores, toastTexts } from '../../core/shell/testKit';
import { conversationStore, workspaceStore } from '../../core/stores';
import { conversationMessage } from '../../core/stores/testFixtures';
import type { ConversationSummary, SocialContact } from '../../core/types';
import { conversationActions } from './conversationActions';
import { resetConversationVoice } from './conversationVoice';

const BOB = '00000000-0000-4000-8000-0000000000b0';
const DIRECT = '00000000-0000-4000-8000-0000000000d1';

function summary(id: string, extra: Partial<ConversationSummary> = {}): ConversationSummary {
  return {
    id,
    type: 'direct',
    name: null,
    members: [
      {
        userId: TEST_USER.id,
        username: 'alex',
        displayName: 'Alex',
        status: 'online',
        isOwner: false,
      },
      { userId: BOB, username: 'bob', displayName: 'Bob', status: 'online', isOwner: false },
    ],
    updatedAt: '2024-05-01T10:00:00Z',
    ...extra,
  };
}

const bobContact: SocialContact = {
  userId: BOB,
  username: 'bob',
  displayName: 'Bob',
  avatarUrl: null,
  status: 'online',
  directConversationId: null,
  friendsSince: null,
  isFriend: true,
  sharedServers: [],
  sharedServerLabel: 'Ortak sunucu yok',
};

type Route = (call: RecordedCall) => Response | Promise<Response | undefined> | undefined;

let calls: RecordedCall[] = [];
let route: Route = () => undefined;

function writes(): string[] {
  return calls.filter((call) => call.method !== 'GET').map((c) => `${c.method} ${c.path}`);
}

function reads(path: string): number {
  return calls.filter((call) => call.method === 'GET' && call.path === path).length;
}

beforeEach(() => {
  localStorage.clear();
  resetTokenState();
  resetSessionEndState();
  resetStores();
  resetShellServices();
  resetConversationVoice();
  storeSession(makeToken(3600));
  authStore.setState({ isAuthenticated: true, user: TEST_USER });
  route = () => undefined;
  calls = installFakeFetch(async (call) => {
    const answer = await route(call);
    if (answer) return answer;
    if (call.method === 'GET' && call.path === '/friends') return json(200, emptyOverview());
    if (call.method === 'GET') return json(200, []);
    return new Response(null, { status: 204 });
  }).calls;
});

describe('sending', () => {
  it('opens the direct conversation on the first message to a contact, then sends into it', async () => {
    const sent = conversationMessage('m1', DIRECT, { content: 'hi  bob', authorId: TEST_USER.id });
    route = (call) => {
      if (call.method === 'POST' && call.path === `/conversations/direct/${BOB}`) {
        return json(201, summary(DIRECT));
      }
      if (call.method === 'POST' && call.path === `/conversations/${DIRECT}/messages`) {
        return json(201, sent);
      }
      return undefined;
    };
    workspaceStore.getState().setSelectedDirectContact(bobContact);

    const restore = await conversationActions.send(
      { conversationId: null, contact: bobContact },
      { text: 'hi  bob', linkPreview: null, suppressLinkPreview: false },
    );

    expect(restore).toBeNull();
    expect(writes()).toEqual([
      `POST /conversations/direct/${BOB}`,
      `POST /conversations/${DIRECT}/messages`,
    ]);
    // The text goes out as typed.
    expect(calls.find((c) => c.path.endsWith('/messages'))?.body).toEqual({ content: 'hi  bob' });
    expect(workspaceStore.getState().selectedConversationId).toBe(DIRECT);
    expect(workspaceStore.getState().selectedDirectContact).toBeNull();
    expect(conversationStore.getState().summaries[DIRECT]?.type).toBe('direct');
    // The hub's copy of the same message does not show twice.
    conversationStore.getState().appendMessage(sent);
    expect(conversationStore.getState().messages[DIRECT]?.map((m) => m.id)).toEqual(['m1']);
    await Promise.resolve();
    expect(reads('/friends')).toBe(1);
  });

  it('gives the text back, reloads the friends overview and says why on a refusal', async () => {
    route = (call) =>
      call.method === 'POST'
        ? json(403, {
            code: 'messages.direct_message_blocked',
            message: 'blocked',
            metadata: { reason: 'blocked' },
          })
        : undefined;

    const restore = await conversationActions.send(
      { conversationId: DIRECT, contact: null },
      { text: '  still there?  ', linkPreview: null, suppressLinkPreview: false },
    );

    expect(restore).toBe('still there?');
    expect(conversationStore.getState().messages[DIRECT]).toBeUndefined();
    expect(toastTexts()).toEqual(['error: You cannot send direct messages to this user.']);
    await Promise.resolve();
    expect(reads('/friends')).toBe(1);
  });
});

describe('opening a conversation', () => {
  it('drops the answer when another conversation was chosen meanwhile', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    route = async (call) => {
      if (call.method !== 'GET' || !call.path.startsWith(`/conversations/${DIRECT}`)) {
        return undefined;
      }
      await gate;
      return call.path.endsWith('/messages')
        ? json(200, {
            messages: [conversationMessage('m1', DIRECT)],
            hasMore: false,
            oldestId: null,
          })
        : json(200, summary(DIRECT));
    };
    let current = true;
    const opening = conversationActions.openConversation(DIRECT, () => current);
    expect(conversationStore.getState().loading[DIRECT]).toBe(true);
    current = false;
    release();
    await opening;

    expect(conversationStore.getState().messages[DIRECT]).toBeUndefined();
    expect(conversationStore.getState().summaries[DIRECT]).toBeUndefined();
    expect(conversationStore.getState().loading[DIRECT]).toBeUndefined();
    expect(writes()).toEqual(['POST /notifications/read']);
  });

  it('keeps a message the hub delivered while the newest page was on its way', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    route = async (call) => {
      if (call.method !== 'GET' || !call.path.startsWith(`/conversations/${DIRECT}`)) {
        return undefined;
      }
      await gate;
      return call.path.endsWith('/messages')
        ? json(200, {
            messages: [conversationMessage('m1', DIRECT), conversationMessage('m2', DIRECT)],
            hasMore: true,
            oldestId: 'm1',
          })
        : json(200, summary(DIRECT));
    };
    const opening = conversationActions.openConversation(DIRECT, () => true);
    conversationStore.getState().appendMessage(conversationMessage('m3', DIRECT));
    release();
    await opening;

    const state = conversationStore.getState();
    expect(state.messages[DIRECT]?.map((m) => m.id)).toEqual(['m1', 'm2', 'm3']);
    expect(state.hasMore[DIRECT]).toBe(true);
    expect(state.oldestId[DIRECT]).toBe('m1');
  });

  it('puts an older page in front, asking from the oldest held message', async () => {
    conversationStore
      .getState()
      .setMessages(DIRECT, [conversationMessage('m5', DIRECT)], true, 'm5');
    route = (call) =>
      call.method === 'GET' && call.path === `/conversations/${DIRECT}/messages`
        ? json(200, {
            messages: [conversationMessage('m3', DIRECT), conversationMessage('m4', DIRECT)],
            hasMore: false,
            oldestId: 'm3',
          })
        : undefined;

    expect(await conversationActions.loadOlder(DIRECT)).toBe(true);
    expect(calls.at(-1)?.query).toEqual({ before: 'm5', limit: '50' });
    expect(conversationStore.getState().messages[DIRECT]?.map((m) => m.id)).toEqual([
      'm3',
      'm4',
      'm5',
    ]);
    // Nothing more to ask for.
    expect(await conversationActions.loadOlder(DIRECT)).toBe(false);
    expect(calls.filter((c) => c.path.endsWith('/messages'))).toHaveLength(1);
  });
});

describe('adding people', () => {
  it('selects the conversation the service answers and announces the conversion', async () => {
    const GROUP = '00000000-0000-4000-8000-0000000000e1';
    route = (call) =>
      call.method === 'POST' && call.path === `/conversations/${DIRECT}/members`
        ? json(200, summary(GROUP, { type: 'group' }))
        : undefined;
    workspaceStore.getState().setSelectedConversationId(DIRECT);

    const done = await conversationActions.addMembers(summary(DIRECT), ['u-cem'], '  ');

    expect(done).toBe(true);
    expect(calls.at(-1)?.body).toEqual({ userIds: ['u-cem'] });
    expect(workspaceStore.getState().selectedConversationId).toBe(GROUP);
    expect(toastTexts()).toEqual(['success: The direct conversation was converted into a group']);
  });
});
