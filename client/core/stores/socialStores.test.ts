import { describe, expect, it, vi } from 'vitest';
import { createConversationStore } from './conversationStore';
import { createFriendsStore } from './friendsStore';
import { conversationMessage } from './testFixtures';
import type { ConversationSummary, FriendsOverview } from '../types';

function summary(id: string, extra: Partial<ConversationSummary> = {}): ConversationSummary {
  return {
    id,
    type: 'direct',
    name: null,
    members: [
      {
        userId: 'me',
        username: 'me',
        displayName: 'Me',
        avatarUrl: null,
        status: 'online',
        isOwner: false,
      },
      {
        userId: 'u1',
        username: 'u1',
        displayName: 'Old',
        avatarUrl: 'a.png',
        status: 'idle',
        isOwner: false,
      },
    ],
    lastMessage: {
      authorId: 'u1',
      authorDisplayName: 'Old',
      authorAvatarUrl: 'a.png',
      content: 'hi',
    },
    lastMessageAt: null,
    updatedAt: '2024-01-01T00:00:00Z',
    ...extra,
  };
}

describe('ConversationStore', () => {
  it('a message arriving twice is held once and the second arrival notifies nobody', () => {
    const store = createConversationStore();
    store.getState().appendMessage(conversationMessage('m1', 'v1'));
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().appendMessage(conversationMessage('m1', 'v1'));
    expect(listener).not.toHaveBeenCalled();
    expect(store.getState().messages.v1).toHaveLength(1);
  });

  it('summaries: a later duplicate wins; upsert inserts or replaces', () => {
    const store = createConversationStore();
    store.getState().setConversationSummaries([summary('a'), summary('a', { name: 'Later' })]);
    expect(store.getState().summaries.a.name).toBe('Later');
    store.getState().upsertConversationSummary(summary('b'));
    store.getState().upsertConversationSummary(summary('a', { name: 'Again' }));
    expect(Object.keys(store.getState().summaries).sort()).toEqual(['a', 'b']);
    expect(store.getState().summaries.a.name).toBe('Again');
  });

  it('profile propagation: members take non-null values, last message takes the partial', () => {
    const store = createConversationStore();
    store.getState().setConversationSummaries([summary('a')]);
    store
      .getState()
      .setMessages('a', [conversationMessage('m1', 'a', { authorId: 'u1' })], false, 'm1');
    store.getState().updateUserProfile('u1', {
      authorDisplayName: 'New',
      authorAvatarUrl: null,
      authorUsername: 'newname',
    });
    const state = store.getState();
    expect(state.summaries.a.members[1]).toMatchObject({
      displayName: 'New',
      avatarUrl: 'a.png',
      username: 'newname',
    });
    expect(state.summaries.a.members[0].displayName).toBe('Me');
    expect(state.summaries.a.lastMessage).toMatchObject({
      authorDisplayName: 'New',
      authorAvatarUrl: null,
    });
    expect(state.messages.a[0]).toMatchObject({
      authorDisplayName: 'New',
      authorUsername: 'newname',
    });
  });
});

describe('FriendsStore', () => {
  const overview: FriendsOverview = {
    friends: [
      {
        userId: 'u1',
        username: 'u1',
        displayName: 'Old',
        avatarUrl: 'a.png',
        status: 'online',
        directConversationId: null,
        friendsSince: '2024-01-01T00:00:00Z',
      },
    ],
    incomingRequests: [
      {
        friendshipId: 'f1',
        user: {
          userId: 'u1',
          username: 'u1',
          displayName: 'Old',
          avatarUrl: 'a.png',
          status: 'online',
        },
        createdAt: '2024-01-01T00:00:00Z',
      },
    ],
    outgoingRequests: [],
    blockedUsers: [{ userId: 'u1', username: 'u1', displayName: 'Old', avatarUrl: 'a.png' }],
    blockedByUsers: [],
  };

  it('applies the overview and marks it loaded', () => {
    const store = createFriendsStore();
    store.getState().setOverviewLoading(true);
    store.getState().applyOverview(overview);
    expect(store.getState()).toMatchObject({ overviewLoaded: true, overviewLoading: false });
    expect(store.getState().friends).toHaveLength(1);
  });

  it('profile propagation: friends merge (null clears), other lists take present values', () => {
    const store = createFriendsStore();
    store.getState().applyOverview(overview);
    store.getState().updateUserProfile('u1', { displayName: 'New', avatarUrl: null });
    const state = store.getState();
    expect(state.friends[0]).toMatchObject({ displayName: 'New', avatarUrl: null, username: 'u1' });
    expect(state.incomingRequests[0].user).toMatchObject({
      displayName: 'New',
      avatarUrl: 'a.png',
    });
    expect(state.blockedUsers[0]).toMatchObject({ displayName: 'New', avatarUrl: 'a.png' });
  });

  it('clearSearch empties the search fields; removeFriend drops the entry', () => {
    const store = createFriendsStore();
    store.getState().applyOverview(overview);
    store.getState().setSearchQuery('ab');
    store.getState().setSearchLoading(true);
    store.getState().clearSearch();
    store.getState().removeFriend('u1');
    expect(store.getState()).toMatchObject({
      searchQuery: '',
      searchResults: [],
      searchLoading: false,
      friends: [],
    });
  });
});
