import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TEST_USER } from '../../core/api/testSupport';
import { authStore } from '../../core/session';
import { channelMessageStore, readStateStore, serverStore } from '../../core/stores';
import type { ChannelMessage, ChannelReadState } from '../../core/types';
import { message } from '../content/testFixtures';
import { MessageList } from './MessageList';
import type { TimelineApi } from './timelineLoader';

const CH = 'ch-list';
const VIEW = 400;
const T0 = Date.parse('2024-05-01T10:00:00Z');

function messages(count: number, from = 0): ChannelMessage[] {
  return Array.from({ length: count }, (_, i) =>
    message({
      id: `m${from + i}`,
      channelId: CH,
      // A new author every third message: a mix of header and continuation rows.
      authorId: `user-${Math.floor((from + i) / 3) % 2}`,
      content: `message ${from + i}`,
      createdAt: new Date(T0 + (from + i) * 1000).toISOString(),
    }),
  );
}

// jsdom has no layout: the list gets a fixed view height, its scroll height
// follows the spacer it draws, and scroll offsets are clamped as a browser would.
function stubGeometry() {
  const offsets = new WeakMap<Element, number>();
  const isList = (element: Element) => element.classList.contains('message-list');
  const scrollHeightOf = (element: Element) =>
    parseFloat(element.querySelector<HTMLElement>('.message-list-rows')?.style.height || '0');
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (
    this: HTMLElement,
  ) {
    return isList(this) ? VIEW : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (
    this: HTMLElement,
  ) {
    return isList(this) ? Math.max(scrollHeightOf(this), VIEW) : 0;
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
    return offsets.get(this) ?? 0;
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (
    this: Element,
    value: number,
  ) {
    const max = isList(this) ? Math.max(0, scrollHeightOf(this) - VIEW) : 0;
    offsets.set(this, Math.min(Math.max(0, value), max));
  });
}

function fakeApi(initial: ChannelMessage[]) {
  const readUpdates: string[] = [];
  const api: TimelineApi = {
    getMessages: vi.fn(async () => ({
      messages: initial,
      hasMore: false,
      oldestId: initial[0]?.id ?? null,
    })),
    getMessageContext: vi.fn(async (_channel: string, messageId: string) => ({
      messages: initial,
      hasOlder: false,
      messageId,
    })),
    updateReadState: vi.fn(async (_channel: string, id: string): Promise<ChannelReadState> => {
      readUpdates.push(id);
      return { channelId: CH, unreadCount: 0, lastReadMessageId: id };
    }),
  };
  return { api, readUpdates };
}

const frames = async (ms = 100) => {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
};

function mount(api: TimelineApi) {
  const utils = render(
    <MessageList
      channelId={CH}
      canManageMessages={false}
      canReact
      canManageReactions={false}
      channelServerId={null}
      onPinsChanged={() => {}}
      api={api}
    />,
  );
  const list = utils.container.querySelector<HTMLElement>('.message-list')!;
  const drawnIds = () =>
    Array.from(list.querySelectorAll<HTMLElement>('.message-row')).map(
      (row) => row.dataset.messageId,
    );
  const distance = () => list.scrollHeight - list.scrollTop - list.clientHeight;
  return { ...utils, list, drawnIds, distance };
}

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'],
  });
  vi.setSystemTime(T0 + 10_000_000);
  stubGeometry();
  channelMessageStore.getState().reset();
  readStateStore.getState().reset();
  serverStore.getState().reset();
  authStore.setState({ user: { ...TEST_USER }, isAuthenticated: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  authStore.setState({ user: null, isAuthenticated: false });
});

describe('MessageList', () => {
  it('draws only the rows near the view of a long channel, starting at the newest', async () => {
    const { api } = fakeApi(messages(10_000));
    const { drawnIds, distance } = mount(api);
    await frames();
    const drawn = drawnIds();
    expect(drawn.length).toBeGreaterThan(5);
    expect(drawn.length).toBeLessThan(120);
    expect(drawn).toContain('m9999');
    expect(distance()).toBeLessThan(1);
    expect(readStateStore.getState().viewportChannelId).toBe(CH);
    expect(readStateStore.getState().viewportAtBottom).toBe(true);
  });

  it('carries a view within 120 px of the bottom to new messages and leaves a scrolled-up one alone', async () => {
    const { api } = fakeApi(messages(200));
    const { list, drawnIds, distance } = mount(api);
    await frames();

    act(() => channelMessageStore.getState().appendMessage(messages(1, 200)[0]));
    await frames();
    expect(distance()).toBeLessThan(1);
    expect(drawnIds()).toContain('m200');

    // Within 120 px: still carried along.
    fireEvent.wheel(list);
    list.scrollTop = list.scrollHeight - VIEW - 100;
    fireEvent.scroll(list);
    act(() => channelMessageStore.getState().appendMessage(messages(1, 201)[0]));
    await frames();
    expect(distance()).toBeLessThan(1);

    // Scrolled up by more: the view stays on the same rows.
    fireEvent.wheel(list);
    list.scrollTop = 2000;
    fireEvent.scroll(list);
    await frames();
    const before = drawnIds();
    act(() => channelMessageStore.getState().appendMessage(messages(1, 202)[0]));
    await frames();
    expect(list.scrollTop).toBe(2000);
    expect(drawnIds()).toEqual(before);
    expect(readStateStore.getState().viewportAtBottom).toBe(false);
  });

  it('keeps the first visible row in place when an older page arrives', async () => {
    // Another author and an hour older, so the boundary row keeps its header
    // and every held row its height.
    const older = messages(100, 400).map((m) => ({
      ...m,
      authorId: 'user-older',
      createdAt: new Date(Date.parse(m.createdAt) - 3_600_000).toISOString(),
    }));
    const { api } = fakeApi([]);
    api.getMessages = vi
      .fn()
      .mockResolvedValueOnce({ messages: messages(100, 500), hasMore: true, oldestId: 'm500' })
      .mockResolvedValueOnce({ messages: older, hasMore: false, oldestId: 'm400' });
    const { list } = mount(api);
    await frames();
    const spacer = () =>
      parseFloat(list.querySelector<HTMLElement>('.message-list-rows')!.style.height);
    const heightBefore = spacer();
    fireEvent.wheel(list);
    list.scrollTop = 40;
    fireEvent.scroll(list);
    await frames();
    expect(api.getMessages).toHaveBeenLastCalledWith(CH, 'm500');
    expect(channelMessageStore.getState().messages[CH]).toHaveLength(200);
    const added = spacer() - heightBefore;
    expect(added).toBeGreaterThan(1000);
    // The rows that came in went above the view: it still starts 40 px into m500.
    expect(list.scrollTop).toBe(40 + added);
    expect(list.querySelector('[data-message-id="m500"]')).not.toBeNull();
  });

  it('renders a jump target far from the view, highlights it for 2600 ms and loads no newest page', async () => {
    const held = messages(5_000);
    const { api } = fakeApi(held);
    channelMessageStore
      .getState()
      .queueJumpTarget({ channelId: CH, messageId: 'm2500', source: 'reply' });
    const scrollIntoView = vi.fn();
    Element.prototype.scrollIntoView = scrollIntoView;
    const { list } = mount(api);
    await frames();
    const row = list.querySelector<HTMLElement>('[data-message-id="m2500"]');
    expect(row).not.toBeNull();
    expect(row!.classList.contains('is-highlighted')).toBe(true);
    expect(scrollIntoView).toHaveBeenCalledWith({ block: 'center', behavior: 'smooth' });
    expect(channelMessageStore.getState().jumpLoading).toBe(false);
    expect(api.getMessages).not.toHaveBeenCalled();
    await frames(2400);
    expect(channelMessageStore.getState().highlightedMessageId).toBe('m2500');
    await frames(300);
    expect(channelMessageStore.getState().highlightedMessageId).toBeNull();
    // @ts-expect-error -- jsdom has no scrollIntoView of its own
    delete Element.prototype.scrollIntoView;
  });

  it('jumps inside the channel on screen: in place when loaded, through the context otherwise', async () => {
    const newest = messages(60, 100);
    // The newest message answers one that is loaded; the service names it by id.
    const answered = {
      messageId: 'm150',
      authorId: 'user-0',
      authorDisplayName: 'someone',
      content: 'message 150',
      isDeleted: false,
    };
    newest[59] = { ...newest[59]!, replyTo: answered };
    const context = messages(51, 0);
    const { api } = fakeApi(newest);
    api.getMessageContext = vi.fn(async (_channel: string, messageId: string) => ({
      messages: context,
      hasOlder: false,
      messageId,
    }));
    Element.prototype.scrollIntoView = vi.fn();
    const { list } = mount(api);
    await frames();
    expect(api.getMessages).toHaveBeenCalledTimes(1);

    // Its reply reference jumps; a loaded message is highlighted where it is, with no request.
    const reference = list.querySelector<HTMLButtonElement>(
      '[data-message-id="m159"] .message-reply-reference',
    );
    expect(reference?.disabled).toBe(false);
    fireEvent.click(reference!);
    await frames();
    expect(api.getMessageContext).not.toHaveBeenCalled();
    expect(channelMessageStore.getState().pendingJumpTarget).toBeNull();
    expect(list.querySelector('[data-message-id="m150"]')?.classList).toContain('is-highlighted');
    await frames(2700);

    // One that is not loaded brings its context in place of the newest page, once.
    act(() =>
      channelMessageStore
        .getState()
        .queueJumpTarget({ channelId: CH, messageId: 'm25', source: 'reply' }),
    );
    await frames();
    expect(api.getMessageContext).toHaveBeenCalledTimes(1);
    expect(api.getMessageContext).toHaveBeenCalledWith(CH, 'm25');
    expect(api.getMessages).toHaveBeenCalledTimes(1);
    expect(channelMessageStore.getState().messages[CH]?.map((held) => held.id)).toEqual(
      context.map((held) => held.id),
    );
    expect(list.querySelector('[data-message-id="m25"]')?.classList).toContain('is-highlighted');
    expect(channelMessageStore.getState().jumpLoading).toBe(false);

    // A jump meant for another channel is left to that channel's opening.
    act(() =>
      channelMessageStore
        .getState()
        .queueJumpTarget({ channelId: 'elsewhere', messageId: 'x1', source: 'notification' }),
    );
    await frames();
    expect(api.getMessageContext).toHaveBeenCalledTimes(1);
    expect(channelMessageStore.getState().pendingJumpTarget?.channelId).toBe('elsewhere');
    // @ts-expect-error -- jsdom has no scrollIntoView of its own
    delete Element.prototype.scrollIntoView;
  });

  it('reports the read position once per new message while at the bottom', async () => {
    const { api, readUpdates } = fakeApi(messages(20));
    mount(api);
    await frames();
    expect(readUpdates).toEqual(['m19']);
    act(() => channelMessageStore.getState().appendMessage(messages(1, 20)[0]));
    await frames();
    act(() => channelMessageStore.getState().appendMessage(messages(1, 21)[0]));
    await frames();
    expect(readUpdates).toEqual(['m19', 'm20', 'm21']);
    expect(readStateStore.getState().lastReadMessageId[CH]).toBe('m21');
  });

  it('marks unread rows with a divider and shows the empty state for an empty channel', async () => {
    readStateStore.getState().applySnapshot({
      channelId: CH,
      unreadCount: 2,
      firstUnreadMessageId: 'm18',
      firstUnreadAt: messages(1, 18)[0].createdAt,
    });
    const { api } = fakeApi(messages(20));
    // The marks stay until the service answers the read-state update.
    api.updateReadState = () => new Promise<ChannelReadState>(() => {});
    const { list } = mount(api);
    await frames();
    expect(list.querySelectorAll('.unread-divider')).toHaveLength(1);
    expect(list.querySelector('[data-row-key="m18"] .unread-divider')).not.toBeNull();
    expect(list.querySelector('[data-message-id="m19"]')!.className).toContain('is-unread-recent');
    cleanup();

    const empty = mount(fakeApi([]).api);
    await frames();
    expect(empty.list.textContent).toContain('There is no trace in this channel yet');
  });
});
