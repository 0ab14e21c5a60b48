import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, conversationApi, messageApi, serverApi, userApi } from '../../core/api';
import { channelMessageStore, conversationStore, toastStore } from '../../core/stores';
import type { CustomEmoji, Reaction } from '../../core/types';
import { resetChatExtensions } from '../timeline/chatExtensions';
import { closeReactionPicker, openReactionPicker, reactionPickerRequests } from './pickerRequests';
import { registerReactions } from './register';
import {
  CHANNEL,
  CONVERSATION,
  ChannelRow,
  ConversationRow,
  MESSAGE,
  SERVER,
  channelReactions,
  conversationReactions,
  deferred,
  holdChannelMessage,
  holdConversationMessage,
  uni,
} from './testHarness';

type ReactionAnswer = { reactions: Reaction[] };
/** An answer that carries no list, which the bar must work around. */
const NO_LIST = {} as ReactionAnswer;

const toasts = () => toastStore.getState().toasts.map(({ message, type }) => ({ message, type }));
const pill = (name: string) => screen.getByRole('button', { name });
const picker = () => document.querySelector('.reaction-picker-popover');

beforeEach(() => {
  registerReactions();
  toastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  closeReactionPicker();
  resetChatExtensions();
  channelMessageStore.getState().reset();
  conversationStore.getState().reset();
});

describe('pills', () => {
  it('shows each reaction with a count, in order, with the fixed accessible names', () => {
    holdChannelMessage([uni('🔥', 2, true), uni('👀', 0), uni('👍', 1)]);
    const { container } = render(<ChannelRow />);
    const pills = [...container.querySelectorAll('.reaction-pill')];
    expect(pills.map((element) => element.getAttribute('aria-label'))).toEqual([
      '🔥 ile tepki verildi, 2 kişi',
      '👍 ile tepki verildi, 1 kişi',
    ]);
    expect(pills.map((element) => element.classList.contains('is-current-user'))).toEqual([
      true,
      false,
    ]);
    expect(pills[0].getAttribute('title')).toBe('🔥');
    const details = screen.getByRole('button', { name: '🔥 tepkisini görüntüle' });
    expect(details.getAttribute('title')).toBe('Kimler tepki verdi');
    expect(pill('Tepki ekle').getAttribute('title')).toBe('Tepki ekle');
  });

  it('a custom emoji is drawn as its image and named by its name', () => {
    const wave: CustomEmoji = {
      id: 'e-wave',
      name: 'wave',
      imageUrl: 'https://cdn.example/wave.png',
      isAnimated: false,
      isExternal: false,
    };
    holdChannelMessage([
      { key: 'e-wave', kind: 'custom', customEmoji: wave, count: 3, reactedByCurrentUser: false },
    ]);
    render(<ChannelRow />);
    const button = pill('wave ile tepki verildi, 3 kişi');
    expect(button.querySelector('img')?.getAttribute('src')).toBe('https://cdn.example/wave.png');
  });

  it.each([
    ['a deleted message', { reactions: [uni('👍', 1)], deleted: true, canReact: true }, 'nothing'],
    [
      'no right to react and no reactions',
      { reactions: [], deleted: false, canReact: false },
      'nothing',
    ],
    [
      'the right to react but no reactions',
      { reactions: [], deleted: false, canReact: true },
      'nothing',
    ],
    [
      'reactions without the right to react',
      { reactions: [uni('👍', 1)], deleted: false, canReact: false },
      'disabled pills',
    ],
    [
      'reactions and the right to react',
      { reactions: [uni('👍', 1)], deleted: false, canReact: true },
      'pills and add',
    ],
  ])('channel message with %s: %s', (_name, setup, expected) => {
    holdChannelMessage(setup.reactions, { isDeleted: setup.deleted });
    const { getByTestId } = render(<ChannelRow canReact={setup.canReact} />);
    const row = getByTestId('row');
    const pills = [...row.querySelectorAll<HTMLButtonElement>('.reaction-pill')];
    const add = row.querySelector('.reaction-add-button');
    if (expected === 'nothing') expect(row.innerHTML).toBe('');
    if (expected === 'disabled pills') {
      expect(pills.map((button) => button.disabled)).toEqual([true]);
      expect(add).toBeNull();
    }
    if (expected === 'pills and add') {
      expect(pills.map((button) => button.disabled)).toEqual([false]);
      expect(add).not.toBeNull();
    }
  });

  it('a conversation message offers the add button even with no reactions', () => {
    holdConversationMessage([]);
    render(<ConversationRow />);
    expect(pill('Tepki ekle')).toBeTruthy();
  });
});

describe('toggling', () => {
  it('clicking a pill adds the reaction and stores the answer’s list', async () => {
    holdChannelMessage([uni('👍', 1)]);
    const answer = [uni('👍', 2, true), uni('🎉', 1)];
    const add = vi.spyOn(messageApi, 'addReaction').mockResolvedValue({ reactions: answer });
    render(<ChannelRow />);
    fireEvent.click(pill('👍 ile tepki verildi, 1 kişi'));
    await screen.findByRole('button', { name: '👍 ile tepki verildi, 2 kişi' });
    expect(add).toHaveBeenCalledWith(CHANNEL, MESSAGE, { unicodeEmoji: '👍' });
    expect(channelReactions()).toEqual(answer);
  });

  it('a pill is disabled while its own request is in flight; others stay usable', async () => {
    holdChannelMessage([uni('👍', 2, true), uni('🔥', 1)]);
    const removal = deferred<ReactionAnswer>();
    const remove = vi.spyOn(messageApi, 'removeReaction').mockReturnValue(removal.promise);
    const add = vi.spyOn(messageApi, 'addReaction').mockResolvedValue({
      reactions: [uni('👍', 2, true), uni('🔥', 2, true)],
    });
    render(<ChannelRow />);
    const thumbs = pill('👍 ile tepki verildi, 2 kişi') as HTMLButtonElement;
    fireEvent.click(thumbs);
    expect(remove).toHaveBeenCalledTimes(1);
    expect(thumbs.disabled).toBe(true);
    fireEvent.click(thumbs);
    expect(remove).toHaveBeenCalledTimes(1);

    // Another emoji goes ahead at the same time; its answer replaces the list.
    fireEvent.click(pill('🔥 ile tepki verildi, 1 kişi'));
    await screen.findByRole('button', { name: '🔥 ile tepki verildi, 2 kişi' });
    expect(add).toHaveBeenCalledWith(CHANNEL, MESSAGE, { unicodeEmoji: '🔥' });
    expect((pill('👍 ile tepki verildi, 2 kişi') as HTMLButtonElement).disabled).toBe(true);

    // The last answer wins.
    await act(async () => removal.resolve({ reactions: [uni('👍', 1), uni('🔥', 2, true)] }));
    expect((pill('👍 ile tepki verildi, 1 kişi') as HTMLButtonElement).disabled).toBe(false);
    expect(channelReactions()).toEqual([uni('👍', 1), uni('🔥', 2, true)]);
  });

  it('an answer without a list is worked out locally; the last reaction’s pill goes', async () => {
    holdChannelMessage([uni('👍', 1, true), uni('🔥', 1)]);
    vi.spyOn(messageApi, 'removeReaction').mockResolvedValue(NO_LIST);
    vi.spyOn(messageApi, 'addReaction').mockResolvedValue(NO_LIST);
    render(<ChannelRow />);
    fireEvent.click(pill('🔥 ile tepki verildi, 1 kişi'));
    await screen.findByRole('button', { name: '🔥 ile tepki verildi, 2 kişi' });
    fireEvent.click(pill('👍 ile tepki verildi, 1 kişi'));
    await waitFor(() => expect(channelReactions()).toEqual([uni('🔥', 2, true)]));
    expect(screen.queryByRole('button', { name: /^👍 ile/ })).toBeNull();
  });

  it('a hub update that lands while a request runs is kept in the local result', async () => {
    holdChannelMessage([uni('👍', 1)]);
    const adding = deferred<ReactionAnswer>();
    vi.spyOn(messageApi, 'addReaction').mockReturnValue(adding.promise);
    render(<ChannelRow />);
    fireEvent.click(pill('👍 ile tepki verildi, 1 kişi'));
    act(() => channelMessageStore.getState().setMessageReactions(CHANNEL, MESSAGE, [uni('👍', 4)]));
    await act(async () => adding.resolve(NO_LIST));
    expect(channelReactions()).toEqual([uni('👍', 5, true)]);
  });

  it.each([
    [
      new ApiError('http', 403, { code: 'messages.operation_forbidden' }),
      'You are not allowed to do this with this message.',
    ],
    [new ApiError('http', 500, null), 'The reaction could not be applied.'],
  ])('a failure shows the error text and changes nothing (%#)', async (error, text) => {
    holdChannelMessage([uni('👍', 1)]);
    vi.spyOn(messageApi, 'addReaction').mockRejectedValue(error);
    render(<ChannelRow />);
    const thumbs = pill('👍 ile tepki verildi, 1 kişi') as HTMLButtonElement;
    fireEvent.click(thumbs);
    await waitFor(() => expect(toasts()).toEqual([{ message: text, type: 'error' }]));
    expect(thumbs.disabled).toBe(false);
    expect(channelReactions()).toEqual([uni('👍', 1)]);
  });

  it('a conversation message reacts through the conversation endpoints and store', async () => {
    holdConversationMessage([uni('👍', 1)]);
    const add = vi
      .spyOn(conversationApi, 'addReaction')
      .mockResolvedValue({ reactions: [uni('👍', 2, true)] });
    const channelAdd = vi.spyOn(messageApi, 'addReaction');
    render(<ConversationRow />);
    fireEvent.click(pill('👍 ile tepki verildi, 1 kişi'));
    await screen.findByRole('button', { name: '👍 ile tepki verildi, 2 kişi' });
    expect(add).toHaveBeenCalledWith(CONVERSATION, MESSAGE, { unicodeEmoji: '👍' });
    expect(channelAdd).not.toHaveBeenCalled();
    expect(conversationReactions()).toEqual([uni('👍', 2, true)]);
  });
});

describe('picker', () => {
  beforeEach(() => {
    vi.spyOn(serverApi, 'getEmojis').mockResolvedValue([]);
  });

  it('the add button toggles the picker, which lists the 48 quick emoji', () => {
    holdChannelMessage([uni('👍', 1)]);
    render(<ChannelRow />);
    const add = pill('Tepki ekle');
    fireEvent.pointerDown(add);
    fireEvent.click(add);
    expect(picker()).not.toBeNull();
    expect(screen.getByRole('button', { name: 'React with ⚡' })).toBeTruthy();
    expect(picker()?.querySelectorAll('.reaction-picker-emoji')).toHaveLength(48);
    // A press on the add button is its own toggle, not a press outside.
    fireEvent.pointerDown(add);
    fireEvent.click(add);
    expect(picker()).toBeNull();
  });

  it('opens for its message from the row’s action even before any reaction', async () => {
    holdChannelMessage([]);
    const add = vi
      .spyOn(messageApi, 'addReaction')
      .mockResolvedValue({ reactions: [uni('🎉', 1, true)] });
    render(<ChannelRow />);
    act(() => openReactionPicker('some-other-message'));
    expect(picker()).toBeNull();
    act(() => openReactionPicker(MESSAGE));
    fireEvent.click(screen.getByRole('button', { name: 'React with 🎉' }));
    expect(picker()).toBeNull();
    await screen.findByRole('button', { name: '🎉 ile tepki verildi, 1 kişi' });
    expect(add).toHaveBeenCalledWith(CHANNEL, MESSAGE, { unicodeEmoji: '🎉' });
  });

  it('picking an emoji the user already used removes it', async () => {
    holdChannelMessage([uni('🔥', 3, true)]);
    const remove = vi
      .spyOn(messageApi, 'removeReaction')
      .mockResolvedValue({ reactions: [uni('🔥', 2)] });
    const add = vi.spyOn(messageApi, 'addReaction');
    render(<ChannelRow />);
    fireEvent.click(pill('Tepki ekle'));
    fireEvent.click(screen.getByRole('button', { name: 'React with 🔥' }));
    await screen.findByRole('button', { name: '🔥 ile tepki verildi, 2 kişi' });
    expect(remove).toHaveBeenCalledWith(CHANNEL, MESSAGE, { unicodeEmoji: '🔥' });
    expect(add).not.toHaveBeenCalled();
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press outside', () => fireEvent.pointerDown(document.body)],
    ['its close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
  ])('closes on %s, but not on a press inside', (_name, dismiss) => {
    holdChannelMessage([uni('👍', 1)]);
    render(<ChannelRow />);
    fireEvent.click(pill('Tepki ekle'));
    fireEvent.pointerDown(screen.getByRole('button', { name: 'React with 😀' }));
    expect(picker()).not.toBeNull();
    dismiss();
    expect(picker()).toBeNull();
  });
  it('a picker open for a row that goes away does not come back with it', () => {
    holdChannelMessage([uni('👍', 1)]);
    const { unmount } = render(<ChannelRow />);
    fireEvent.click(pill('Tepki ekle'));
    expect(reactionPickerRequests.getState().openForMessageId).toBe(MESSAGE);
    unmount();
    expect(reactionPickerRequests.getState().openForMessageId).toBeNull();
  });
});

describe('custom emoji in the picker', () => {
  const wave: CustomEmoji = {
    id: 'e-wave',
    name: 'wave',
    imageUrl: 'https://cdn.example/wave.png',
    isAnimated: false,
    isExternal: false,
  };
  const cat = {
    id: 'e-cat',
    name: 'cat',
    imageUrl: 'https://cdn.example/cat.png',
    isAnimated: false,
    isExternal: true,
    sourceServerName: 'Cat Club',
  };

  const openPicker = () => fireEvent.click(pill('Tepki ekle'));
  const closePicker = () => fireEvent.keyDown(document, { key: 'Escape' });

  it('loads the server’s emoji on the first open and keeps them while the server stays', async () => {
    holdChannelMessage([uni('👍', 1)]);
    const load = deferred<CustomEmoji[]>();
    const getEmojis = vi.spyOn(serverApi, 'getEmojis').mockReturnValue(load.promise);
    const { rerender } = render(<ChannelRow />);
    expect(getEmojis).not.toHaveBeenCalled();
    openPicker();
    expect(screen.getByText('Loading emojis...')).toBeTruthy();
    await act(async () => load.resolve([wave, cat]));
    expect(getEmojis).toHaveBeenCalledWith(SERVER);
    const catButton = screen.getByRole('button', { name: 'React with cat' });
    expect(catButton.getAttribute('title')).toBe('cat • Cat Club');
    expect(catButton.textContent).toContain('Cat Club');
    expect(screen.getByRole('button', { name: 'React with wave' }).getAttribute('title')).toBe(
      'wave',
    );

    closePicker();
    openPicker();
    expect(screen.getByRole('button', { name: 'React with wave' })).toBeTruthy();
    expect(getEmojis).toHaveBeenCalledTimes(1);

    // Another server: the list is loaded afresh.
    getEmojis.mockResolvedValue([]);
    rerender(<ChannelRow serverId="srv-2" />);
    await screen.findByText('There are no emojis in this server yet.');
    expect(getEmojis).toHaveBeenLastCalledWith('srv-2');
  });

  it('picking a custom emoji sends its id and, without a list back, adds its pill', async () => {
    holdChannelMessage([uni('👍', 1)]);
    vi.spyOn(serverApi, 'getEmojis').mockResolvedValue([wave]);
    const add = vi.spyOn(messageApi, 'addReaction').mockResolvedValue(NO_LIST);
    render(<ChannelRow />);
    openPicker();
    fireEvent.click(await screen.findByRole('button', { name: 'React with wave' }));
    await screen.findByRole('button', { name: 'wave ile tepki verildi, 1 kişi' });
    expect(add).toHaveBeenCalledWith(CHANNEL, MESSAGE, { customEmojiId: 'e-wave' });
  });

  it('a failed load leaves the list empty', async () => {
    holdChannelMessage([uni('👍', 1)]);
    vi.spyOn(serverApi, 'getEmojis').mockRejectedValue(new ApiError('network', 0, null));
    render(<ChannelRow />);
    openPicker();
    await screen.findByText('There are no emojis in this server yet.');
    expect(toasts()).toEqual([]);
  });

  it('conversations offer the user’s own emoji; a channel without a server offers none', async () => {
    holdConversationMessage([]);
    const own = vi.spyOn(userApi, 'getEmojis').mockResolvedValue([wave]);
    const byServer = vi.spyOn(serverApi, 'getEmojis');
    const { unmount } = render(<ConversationRow />);
    openPicker();
    await screen.findByRole('button', { name: 'React with wave' });
    expect(own).toHaveBeenCalledTimes(1);
    unmount();

    holdChannelMessage([uni('👍', 1)]);
    render(<ChannelRow serverId={null} />);
    openPicker();
    expect(screen.queryByText('Server emojis')).toBeNull();
    expect(byServer).not.toHaveBeenCalled();
  });
});
