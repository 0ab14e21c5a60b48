import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { TEST_USER } from '../../core/api/testSupport';
import { authStore } from '../../core/session/authStore';
import { resetStores } from '../../core/shell/testKit';
import { conversationStore, notificationStore, workspaceStore } from '../../core/stores';
import { conversationMessage, notification } from '../../core/stores/testFixtures';
import type { ConversationMember, ConversationSummary } from '../../core/types';
import { ConversationInbox } from './ConversationInbox';
import { resetConversationVoice } from './conversationVoice';

function person(userId: string, displayName: string): ConversationMember {
  return { userId, username: userId, displayName, status: 'online', isOwner: false };
}

const me = person(TEST_USER.id, 'Alex');

function summary(id: string, extra: Partial<ConversationSummary>): ConversationSummary {
  return {
    id,
    type: 'direct',
    name: null,
    members: [me],
    lastMessage: null,
    lastMessageAt: null,
    updatedAt: '2024-05-01T08:00:00Z',
    ...extra,
  };
}

function shownTitles(): string[] {
  return Array.from(document.querySelectorAll('.conversation-inbox-title')).map(
    (node) => node.textContent ?? '',
  );
}

afterEach(cleanup);

beforeEach(() => {
  resetStores();
  resetConversationVoice();
  authStore.setState({ isAuthenticated: true, user: TEST_USER });
  conversationStore.getState().setConversationSummaries([
    summary('d-bob', {
      members: [me, person('bob', 'Bob')],
      lastMessage: { authorId: 'bob', authorDisplayName: 'Bob', content: 'see you at noon' },
      lastMessageAt: '2024-05-01T09:00:00Z',
    }),
    // No message yet: its last update orders it.
    summary('g-hike', { type: 'group', name: 'Hikers', updatedAt: '2024-05-01T10:00:00Z' }),
    summary('d-cem', {
      members: [me, person('cem', 'Cem')],
      lastMessage: { authorId: 'cem', authorDisplayName: 'Cem', content: 'old news' },
      lastMessageAt: '2024-04-01T09:00:00Z',
    }),
  ]);
});

describe('the conversation inbox', () => {
  it('lists newest first and moves a conversation up when a message arrives live', () => {
    render(<ConversationInbox />);
    expect(shownTitles()).toEqual(['Hikers', 'Bob', 'Cem']);
    expect(screen.getByText('3 conversations • 0 with active voice')).toBeTruthy();

    act(() =>
      conversationStore.getState().appendMessage(
        conversationMessage('m9', 'd-cem', {
          authorDisplayName: 'Cem',
          content: 'fresh   news',
          createdAt: '2024-05-02T09:00:00Z',
        }),
      ),
    );
    expect(shownTitles()).toEqual(['Cem', 'Hikers', 'Bob']);
    const cem = document.querySelector('[data-conversation-id="d-cem"]') as HTMLElement;
    expect(within(cem).getByText('Cem: fresh news')).toBeTruthy();
  });

  it('filters by type and searches titles and last messages', () => {
    render(<ConversationInbox />);
    fireEvent.click(screen.getByRole('button', { name: 'Groups' }));
    expect(shownTitles()).toEqual(['Hikers']);
    fireEvent.click(screen.getByRole('button', { name: 'All' }));
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search conversations' }), {
      target: { value: 'NOON' },
    });
    expect(shownTitles()).toEqual(['Bob']);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search conversations' }), {
      target: { value: 'nothing like this' },
    });
    expect(shownTitles()).toEqual([]);
    expect(screen.getByText('No results found')).toBeTruthy();
  });

  it('counts unread notifications per conversation and selects on click', () => {
    notificationStore.getState().applyCenterSnapshot({
      notifications: [
        notification('n1', '2024-05-01T09:00:00Z', { conversationId: 'd-bob', isRead: false }),
        notification('n2', '2024-05-01T09:00:00Z', { conversationId: 'd-bob', isRead: false }),
        notification('n3', '2024-05-01T09:00:00Z', { conversationId: 'd-bob', isRead: true }),
      ],
      channelTagCounts: {},
      unreadCount: 2,
    });
    render(<ConversationInbox />);
    const bob = document.querySelector('[data-conversation-id="d-bob"]') as HTMLElement;
    expect(bob.querySelector('.conversation-unread-badge')?.textContent).toBe('2');
    fireEvent.click(bob);
    expect(workspaceStore.getState().selectedConversationId).toBe('d-bob');
  });

  it('says so when there are no conversations at all', () => {
    conversationStore.getState().setConversationSummaries([]);
    render(<ConversationInbox />);
    expect(screen.getByText('No conversations yet')).toBeTruthy();
    expect(screen.getByText('Your conversations will gather here in a single list.')).toBeTruthy();
  });
});
