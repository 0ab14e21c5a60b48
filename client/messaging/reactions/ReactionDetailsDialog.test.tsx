import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, conversationApi, messageApi, type ReactionDetails } from '../../core/api';
import { channelMessageStore, conversationStore, toastStore } from '../../core/stores';
import { resetChatExtensions } from '../timeline/chatExtensions';
import { registerReactions } from './register';
import {
  CHANNEL,
  CONVERSATION,
  ChannelRow,
  ConversationRow,
  MESSAGE,
  channelReactions,
  conversationReactions,
  deferred,
  holdChannelMessage,
  holdConversationMessage,
  uni,
} from './testHarness';

const ME = 'u-me';
const ADA = 'u-ada';

function person(userId: string, name: string, isCurrentUser = false) {
  return {
    userId,
    displayName: name,
    username: name.toLowerCase(),
    avatarUrl: null,
    isCurrentUser,
  };
}

function details(...users: ReturnType<typeof person>[]): ReactionDetails {
  return {
    reactions: [{ key: '👍', kind: 'unicode', unicodeEmoji: '👍', customEmoji: null, users }],
  };
}

const toasts = () => toastStore.getState().toasts.map(({ message, type }) => ({ message, type }));
const dialog = () => screen.getByRole('dialog');
const openDetails = () =>
  fireEvent.click(screen.getByRole('button', { name: '👍 tepkisini görüntüle' }));
const rowOf = (name: string) => screen.getByText(name).closest('li') as HTMLElement;

beforeEach(() => {
  registerReactions();
  toastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  resetChatExtensions();
  channelMessageStore.getState().reset();
  conversationStore.getState().reset();
});

describe('reaction details', () => {
  it('lists every user who reacted, under the emoji and its count', async () => {
    holdChannelMessage([uni('👍', 2, true)]);
    const load = deferred<ReactionDetails>();
    const get = vi.spyOn(messageApi, 'getReactionDetails').mockReturnValue(load.promise);
    render(<ChannelRow />);
    openDetails();
    expect(within(dialog()).getByText('Loading people who reacted...')).toBeTruthy();
    load.resolve(details(person(ME, 'Me', true), person(ADA, 'Ada')));
    await within(dialog()).findByText('Ada');
    expect(get).toHaveBeenCalledWith(CHANNEL, MESSAGE, { unicodeEmoji: '👍' });
    expect(dialog().getAttribute('aria-label')).toBe('👍');
    expect(within(dialog()).getByText('2 tepki')).toBeTruthy();
    expect(within(dialog()).getByText('2 reactions')).toBeTruthy();
    expect(within(rowOf('Ada')).getByText('@ada')).toBeTruthy();
  });

  it.each([
    [
      new ApiError('http', 404, { code: 'messages.message_not_found' }),
      'The message could not be found.',
    ],
    [new ApiError('http', 500, null), 'The reaction details could not be loaded.'],
  ])('a failed load says why (%#)', async (error, text) => {
    holdChannelMessage([uni('👍', 1)]);
    vi.spyOn(messageApi, 'getReactionDetails').mockRejectedValue(error);
    render(<ChannelRow />);
    openDetails();
    await within(dialog()).findByText(text);
  });

  it('“Remove my reaction” takes it back, then loads the list again', async () => {
    holdChannelMessage([uni('👍', 2, true)]);
    const get = vi
      .spyOn(messageApi, 'getReactionDetails')
      .mockResolvedValueOnce(details(person(ME, 'Me', true), person(ADA, 'Ada')))
      .mockResolvedValueOnce(details(person(ADA, 'Ada')));
    const remove = vi
      .spyOn(messageApi, 'removeReaction')
      .mockResolvedValue({ reactions: [uni('👍', 1)] });
    render(<ChannelRow />);
    openDetails();
    await within(dialog()).findByText('Me');
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Remove my reaction' }));
    await waitFor(() => expect(within(dialog()).queryByText('Me')).toBeNull());
    expect(remove).toHaveBeenCalledWith(CHANNEL, MESSAGE, { unicodeEmoji: '👍' });
    expect(get).toHaveBeenCalledTimes(2);
    expect(channelReactions()).toEqual([uni('👍', 1)]);
    // No longer the user's: the action goes, the count follows the message.
    expect(within(dialog()).queryByRole('button', { name: 'Remove my reaction' })).toBeNull();
    expect(within(dialog()).getByText('1 tepki')).toBeTruthy();
  });

  it('a manager removes another user’s reaction through the per-user call', async () => {
    holdChannelMessage([uni('👍', 2, true)]);
    vi.spyOn(messageApi, 'getReactionDetails')
      .mockResolvedValueOnce(details(person(ME, 'Me', true), person(ADA, 'Ada')))
      .mockResolvedValueOnce(details(person(ME, 'Me', true)));
    const removeUser = vi
      .spyOn(messageApi, 'removeUserReaction')
      .mockResolvedValue({ reactions: [uni('👍', 1, true)] });
    render(<ChannelRow canManageReactions />);
    openDetails();
    await within(dialog()).findByText('Ada');
    fireEvent.click(within(rowOf('Ada')).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(within(dialog()).queryByText('Ada')).toBeNull());
    expect(removeUser).toHaveBeenCalledWith(CHANNEL, MESSAGE, ADA, { unicodeEmoji: '👍' });
    expect(channelReactions()).toEqual([uni('👍', 1, true)]);
  });

  it('the own row’s Remove uses the per-user call with the user’s own id; a failure says so', async () => {
    holdChannelMessage([uni('👍', 2, true)]);
    const get = vi
      .spyOn(messageApi, 'getReactionDetails')
      .mockResolvedValue(details(person(ME, 'Me', true), person(ADA, 'Ada')));
    const removeUser = vi
      .spyOn(messageApi, 'removeUserReaction')
      .mockRejectedValue(new ApiError('http', 500, null));
    render(<ChannelRow />);
    openDetails();
    await within(dialog()).findByText('Ada');
    // Without the right to manage reactions, only the own row can be removed.
    expect(within(rowOf('Ada')).queryByRole('button')).toBeNull();
    fireEvent.click(within(rowOf('Me')).getByRole('button', { name: 'Remove' }));
    await waitFor(() =>
      expect(toasts()).toEqual([{ message: 'The reaction could not be removed.', type: 'error' }]),
    );
    expect(removeUser).toHaveBeenCalledWith(CHANNEL, MESSAGE, ME, { unicodeEmoji: '👍' });
    expect(get).toHaveBeenCalledTimes(1);
    expect(channelReactions()).toEqual([uni('👍', 2, true)]);
  });

  it('clearing all empties the message and closes the dialog', async () => {
    holdChannelMessage([uni('👍', 2), uni('🔥', 1)]);
    vi.spyOn(messageApi, 'getReactionDetails').mockResolvedValue(details(person(ADA, 'Ada')));
    const clear = vi.spyOn(messageApi, 'clearAllReactions').mockResolvedValue(undefined);
    const { getByTestId } = render(<ChannelRow canManageReactions />);
    openDetails();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Clear all reactions' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(clear).toHaveBeenCalledWith(CHANNEL, MESSAGE);
    expect(channelReactions()).toEqual([]);
    expect(getByTestId('row').querySelector('.reaction-pill')).toBeNull();
  });

  it('a failed clear keeps the dialog and the reactions', async () => {
    holdChannelMessage([uni('👍', 2)]);
    vi.spyOn(messageApi, 'getReactionDetails').mockResolvedValue(details(person(ADA, 'Ada')));
    vi.spyOn(messageApi, 'clearAllReactions').mockRejectedValue(new ApiError('http', 500, null));
    render(<ChannelRow canManageReactions />);
    openDetails();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Clear all reactions' }));
    await waitFor(() =>
      expect(toasts()).toEqual([{ message: 'Reactions could not be cleared.', type: 'error' }]),
    );
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(channelReactions()).toEqual([uni('👍', 2)]);
  });

  it('without the right to manage reactions there is no clear action', async () => {
    holdChannelMessage([uni('👍', 1)]);
    vi.spyOn(messageApi, 'getReactionDetails').mockResolvedValue(details(person(ADA, 'Ada')));
    render(<ChannelRow />);
    openDetails();
    await within(dialog()).findByText('Ada');
    expect(within(dialog()).queryByRole('button', { name: 'Clear all reactions' })).toBeNull();
  });

  it('in a conversation nobody manages reactions; the own row takes back the own reaction', async () => {
    holdConversationMessage([uni('👍', 2, true)]);
    const get = vi
      .spyOn(conversationApi, 'getReactionDetails')
      .mockResolvedValueOnce(details(person(ME, 'Me', true), person(ADA, 'Ada')))
      .mockResolvedValueOnce(details(person(ADA, 'Ada')));
    const remove = vi
      .spyOn(conversationApi, 'removeReaction')
      .mockResolvedValue({ reactions: [uni('👍', 1)] });
    render(<ConversationRow canManageReactions />);
    openDetails();
    await within(dialog()).findByText('Ada');
    expect(get).toHaveBeenCalledWith(CONVERSATION, MESSAGE, { unicodeEmoji: '👍' });
    expect(within(dialog()).queryByRole('button', { name: 'Clear all reactions' })).toBeNull();
    expect(within(rowOf('Ada')).queryByRole('button')).toBeNull();
    fireEvent.click(within(rowOf('Me')).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(within(dialog()).queryByText('Me')).toBeNull());
    expect(remove).toHaveBeenCalledWith(CONVERSATION, MESSAGE, { unicodeEmoji: '👍' });
    expect(conversationReactions()).toEqual([uni('👍', 1)]);
  });
});
