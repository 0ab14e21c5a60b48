import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { serverStore, toastStore } from '../../../core/stores';
import { server } from '../../../core/stores/testFixtures';
import type { Category, Channel, PermissionFlag } from '../../../core/types';
import {
  json,
  renderWithShell,
  setUpViews,
  USER_ID,
  type ViewWorld,
} from '../../serverList/viewTestKit';
import { ChannelSidebar } from './ChannelSidebar';
import { sidebarStore } from './sidebarStore';

const S = 's1';

function channel(id: string, position: number, extra: Partial<Channel> = {}): Channel {
  return {
    id,
    serverId: S,
    categoryId: null,
    name: id,
    type: 'text',
    topic: null,
    position,
    slowmodeSeconds: 0,
    effectivePermissions: ['ViewChannel'],
    ...extra,
  };
}

function category(id: string, position: number): Category {
  return { id, serverId: S, name: `cat ${id}`, position };
}

function seed(permissions: PermissionFlag[], categories: Category[], channels: Channel[]): void {
  const store = serverStore.getState();
  store.setServers([server(S, { name: 'Deep Circuit', currentUserPermissions: permissions })]);
  store.setActiveServer(S);
  store.setCategories(S, categories);
  store.setChannels(S, channels);
  store.setActiveChannel(null);
}

function row(id: string): HTMLElement {
  return document.querySelector(`[data-channel-id="${id}"]`) as HTMLElement;
}

function slot(key: string): HTMLElement {
  return document.querySelector(`.channel-drop-slot[data-target="${key}"]`) as HTMLElement;
}

function topLevelOrder(): string[] {
  return [
    ...document.querySelectorAll(
      '.channel-tree > .channel-entry .channel-row, .channel-tree > .channel-category > .channel-category-header',
    ),
  ].map(
    (el) => (el as HTMLElement).dataset.channelId ?? (el as HTMLElement).dataset.categoryId ?? '',
  );
}

function press(el: HTMLElement, x = 10, y = 10) {
  fireEvent.pointerDown(el, { button: 0, buttons: 1, clientX: x, clientY: y });
}

function moveTo(x: number, y: number) {
  act(() => {
    window.dispatchEvent(new PointerEvent('pointermove', { buttons: 1, clientX: x, clientY: y }));
  });
}

function release() {
  act(() => {
    window.dispatchEvent(new PointerEvent('pointerup', { button: 0, clientX: 0, clientY: 0 }));
  });
}

function errorToasts(): string[] {
  return toastStore
    .getState()
    .toasts.filter((toast) => toast.type === 'error')
    .map((toast) => toast.message);
}

let world: ViewWorld;
let layoutAnswer: () => Response | Promise<Response>;

beforeEach(async () => {
  // Lets the click swallowed after an earlier test's drag come free again.
  await new Promise((resolve) => setTimeout(resolve, 0));
  layoutAnswer = () => new Response(null, { status: 204 });
  world = setUpViews((call) => {
    if (call.method === 'PUT' && call.path === `/servers/${S}/channels/layout`)
      return layoutAnswer();
    return undefined;
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('channel tree dragging', () => {
  const flat = () => [channel('a', 0), channel('b', 1), channel('c', 2)];

  test('a press that moves less than 6 px is a click: the channel is selected, nothing is sent', () => {
    seed(['ManageChannelOrder'], [], flat());
    renderWithShell(<ChannelSidebar serverId={S} />);
    press(row('a'));
    moveTo(14, 13); // 5 px
    expect(document.body.classList.contains('is-channel-dragging')).toBe(false);
    expect(document.querySelector('.channel-drag-preview')).toBeNull();
    release();
    fireEvent.click(row('a'));
    expect(serverStore.getState().activeChannelId).toBe('a');
    expect(row('a').classList.contains('is-active')).toBe(true);
    expect(world.writes()).toEqual([]);
  });

  test('6 px starts the drag; dropping on a slot applies the layout at once and sends it whole once', async () => {
    seed(['ManageChannelOrder'], [], flat());
    let answer!: (response: Response) => void;
    layoutAnswer = () => new Promise<Response>((resolve) => (answer = resolve));
    renderWithShell(<ChannelSidebar serverId={S} />);

    press(row('a'));
    moveTo(16, 10); // exactly 6 px
    expect(document.body.classList.contains('is-channel-dragging')).toBe(true);
    const preview = document.querySelector('.channel-drag-preview') as HTMLElement;
    expect(preview.style.left).toBe('24px');
    expect(preview.style.top).toBe('18px');
    expect(preview.textContent).toContain('Move text channel');

    // The slot after the second entry: the dragged first channel lands second.
    fireEvent.pointerMove(slot('top:2'), { buttons: 1 });
    expect(slot('top:2').classList.contains('is-active')).toBe(true);
    release();

    expect(topLevelOrder()).toEqual(['b', 'a', 'c']);
    expect(document.querySelector('.channel-tree')!.classList.contains('is-reordering')).toBe(true);
    expect(document.body.classList.contains('is-channel-dragging')).toBe(false);

    // The click that ends the drag selects nothing.
    fireEvent.click(row('a'));
    expect(serverStore.getState().activeChannelId).toBeNull();

    await waitFor(() =>
      expect(world.calls.filter((call) => call.method === 'PUT')).toHaveLength(1),
    );
    const puts = world.calls.filter((call) => call.method === 'PUT');
    expect(puts[0]!.body).toEqual({
      categories: [],
      channels: [
        { id: 'b', categoryId: null, position: 0 },
        { id: 'a', categoryId: null, position: 1 },
        { id: 'c', categoryId: null, position: 2 },
      ],
    });
    // No new drag while the layout is being saved.
    press(row('c'));
    moveTo(40, 40);
    expect(document.body.classList.contains('is-channel-dragging')).toBe(false);
    release();

    await act(async () => answer(new Response(null, { status: 204 })));
    await waitFor(() =>
      expect(document.querySelector('.channel-tree')!.classList.contains('is-reordering')).toBe(
        false,
      ),
    );
    expect(errorToasts()).toEqual([]);
  });

  test('a channel dragged out of a category to slot 0 becomes the first top-level entry', async () => {
    seed(
      ['ManageChannelOrder'],
      [category('k', 0)],
      [channel('x', 0, { categoryId: 'k' }), channel('y', 1, { categoryId: 'k' }), channel('t', 1)],
    );
    renderWithShell(<ChannelSidebar serverId={S} />);
    press(row('y'));
    moveTo(30, 30);
    fireEvent.pointerMove(slot('top:0'), { buttons: 1 });
    release();
    await waitFor(() => expect(world.calls.some((call) => call.method === 'PUT')).toBe(true));
    expect(world.calls.find((call) => call.method === 'PUT')!.body).toEqual({
      categories: [{ id: 'k', position: 1 }],
      channels: [
        { id: 'y', categoryId: null, position: 0 },
        { id: 'x', categoryId: 'k', position: 0 },
        { id: 't', categoryId: null, position: 2 },
      ],
    });
  });

  test('moves that happen over rows and slots alone start and steer the drag', async () => {
    seed(['ManageChannelOrder'], [], flat());
    renderWithShell(<ChannelSidebar serverId={S} />);
    // As in a browser: every move lands on the element under the pointer.
    press(row('a'), 10, 10);
    fireEvent.pointerMove(row('a'), { buttons: 1, clientX: 12, clientY: 13 });
    expect(document.body.classList.contains('is-channel-dragging')).toBe(false);
    fireEvent.pointerMove(row('b'), { buttons: 1, clientX: 12, clientY: 40 });
    expect(document.body.classList.contains('is-channel-dragging')).toBe(true);
    expect(document.querySelector('.channel-drag-preview')).not.toBeNull();
    fireEvent.pointerMove(slot('top:3'), { buttons: 1, clientX: 12, clientY: 90 });
    expect(slot('top:3').classList.contains('is-active')).toBe(true);
    fireEvent.pointerUp(slot('top:3'), { button: 0, clientX: 12, clientY: 90 });
    expect(topLevelOrder()).toEqual(['b', 'c', 'a']);
    await waitFor(() =>
      expect(world.calls.filter((call) => call.method === 'PUT')).toHaveLength(1),
    );
  });

  test('a category dropped on a slot inside another category does nothing', () => {
    seed(
      ['ManageChannelOrder'],
      [category('k1', 0), category('k2', 1)],
      [channel('x', 0, { categoryId: 'k2' })],
    );
    renderWithShell(<ChannelSidebar serverId={S} />);
    const header = document.querySelector('[data-category-id="k1"]') as HTMLElement;
    press(header);
    moveTo(40, 40);
    expect(document.querySelector('.channel-drag-preview')!.textContent).toContain('Move category');
    fireEvent.pointerMove(slot('category:k2:0'), { buttons: 1 });
    expect(slot('category:k2:0').classList.contains('is-active')).toBe(false);
    release();
    expect(world.writes()).toEqual([]);
  });

  test('a move with no button pressed or the window losing focus cancels the drag', () => {
    seed(['ManageChannelOrder'], [], flat());
    renderWithShell(<ChannelSidebar serverId={S} />);
    press(row('a'));
    moveTo(30, 30);
    fireEvent.pointerMove(slot('top:3'), { buttons: 1 });
    act(() => {
      window.dispatchEvent(
        new PointerEvent('pointermove', { buttons: 0, clientX: 31, clientY: 31 }),
      );
    });
    expect(document.body.classList.contains('is-channel-dragging')).toBe(false);
    release();

    press(row('b'));
    moveTo(30, 30);
    fireEvent.pointerMove(slot('top:0'), { buttons: 1 });
    act(() => {
      window.dispatchEvent(new Event('blur'));
    });
    release();
    expect(world.writes()).toEqual([]);
    expect(topLevelOrder()).toEqual(['a', 'b', 'c']);
  });

  test('without ManageChannelOrder no drag starts and the press stays a click', () => {
    seed(['CreateChannels', 'EditChannels'], [], flat());
    renderWithShell(<ChannelSidebar serverId={S} />);
    press(row('b'));
    moveTo(60, 60);
    expect(document.body.classList.contains('is-channel-dragging')).toBe(false);
    expect(document.querySelector('.channel-drag-preview')).toBeNull();
    release();
    fireEvent.click(row('b'));
    expect(serverStore.getState().activeChannelId).toBe('b');
    expect(world.writes()).toEqual([]);
  });

  test('a failed layout save shows the toast and reloads the service order', async () => {
    seed(['ManageChannelOrder'], [], flat());
    layoutAnswer = () => json(500, { code: 'internal' });
    const serviceOrder = flat();
    world = setUpViews((call) => {
      if (call.method === 'PUT') return json(500, {});
      if (call.path === `/servers/${S}`) {
        return json(
          200,
          server(S, { name: 'Deep Circuit', currentUserPermissions: ['ManageChannelOrder'] }),
        );
      }
      if (call.path === `/servers/${S}/channels`) return json(200, serviceOrder);
      if (call.path === `/servers/${S}/members/directory`)
        return json(200, { members: [], nextCursor: null });
      return undefined;
    });
    seed(['ManageChannelOrder'], [], flat());
    renderWithShell(<ChannelSidebar serverId={S} />);
    press(row('c'));
    moveTo(30, 30);
    fireEvent.pointerMove(slot('top:0'), { buttons: 1 });
    release();
    expect(topLevelOrder()).toEqual(['c', 'a', 'b']);

    await waitFor(() => expect(errorToasts()).toEqual(['The channel order could not be saved.']));
    await waitFor(() => expect(topLevelOrder()).toEqual(['a', 'b', 'c']));
    expect(
      world.calls.some((call) => call.method === 'GET' && call.path === `/servers/${S}/channels`),
    ).toBe(true);
    await waitFor(() => expect(sidebarStore.getState().reordering[S]).toBeUndefined());
  });
});

describe('creating from a slot', () => {
  test('a channel created from the slot between two channels of a category lands there', async () => {
    const created = channel('new', 0, { categoryId: 'k', name: 'ops' });
    world = setUpViews((call) => {
      if (call.method === 'POST' && call.path === `/servers/${S}/channels`)
        return json(200, created);
      if (call.method === 'PUT') return new Response(null, { status: 204 });
      return undefined;
    });
    seed(
      ['CreateChannels', 'ManageChannelOrder'],
      [category('k', 0)],
      [channel('x', 0, { categoryId: 'k' }), channel('y', 1, { categoryId: 'k' })],
    );
    renderWithShell(<ChannelSidebar serverId={S} />);

    fireEvent.contextMenu(slot('category:k:1'), { clientX: 5, clientY: 5 });
    const items = screen.getAllByRole('menuitem');
    expect(items.map((item) => item.textContent)).toEqual(['Create channel']);
    fireEvent.click(items[0]!);
    expect(screen.getByRole('dialog').textContent).toContain('Add a new channel inside "cat k".');
    fireEvent.change(screen.getByPlaceholderText('channel name'), { target: { value: '  ops ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));

    await waitFor(() => expect(world.writes()).toHaveLength(2));
    expect(world.writes()).toEqual([
      `POST /servers/${S}/channels`,
      `PUT /servers/${S}/channels/layout`,
    ]);
    expect(world.calls.find((call) => call.method === 'POST')!.body).toEqual({
      name: 'ops',
      topic: null,
      type: 'text',
      categoryId: 'k',
    });
    expect(world.calls.find((call) => call.method === 'PUT')!.body).toEqual({
      categories: [{ id: 'k', position: 0 }],
      channels: [
        { id: 'x', categoryId: 'k', position: 0 },
        { id: 'new', categoryId: 'k', position: 1 },
        { id: 'y', categoryId: 'k', position: 2 },
      ],
    });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  test('a failed create keeps the dialog open with its toast', async () => {
    world = setUpViews((call) => (call.method === 'POST' ? json(500, {}) : undefined));
    seed(['CreateChannels'], [], []);
    renderWithShell(<ChannelSidebar serverId={S} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add category' }));
    fireEvent.change(screen.getByPlaceholderText('category name'), { target: { value: 'Ops' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(errorToasts()).toEqual(['The category could not be created.']));
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(world.writes()).toEqual([`POST /servers/${S}/channels/categories`]);
  });
});

describe('channel rows and menus', () => {
  test('collapsing a category hides its children; unread and mention counts show', async () => {
    const { readStateStore, notificationStore } = await import('../../../core/stores');
    seed([], [category('k', 0)], [channel('x', 0, { categoryId: 'k' }), channel('y', 1)]);
    readStateStore.getState().applySnapshot({ channelId: 'x', unreadCount: 3 });
    notificationStore.getState().setChannelTagCount('x', 100);
    renderWithShell(<ChannelSidebar serverId={S} />);
    expect(row('x').classList.contains('is-unread')).toBe(true);
    expect(row('x').querySelector('.channel-row-mentions')!.textContent).toBe('99+');
    const header = document.querySelector('[data-category-id="k"]') as HTMLElement;
    fireEvent.keyDown(header, { key: 'Enter' });
    expect(header.classList.contains('is-collapsed')).toBe(true);
    expect(
      document.querySelector('.channel-category-children')!.classList.contains('is-collapsed'),
    ).toBe(true);
    fireEvent.click(header);
    expect(header.classList.contains('is-collapsed')).toBe(false);
  });

  test('the edit dialog offers slow mode labels; a voice channel sends no slow mode', async () => {
    world = setUpViews((call) => (call.method === 'PATCH' ? json(200, {}) : undefined));
    seed(
      ['EditChannels'],
      [],
      [channel('t', 0, { slowmodeSeconds: 300 }), channel('v', 1, { type: 'voice' })],
    );
    renderWithShell(<ChannelSidebar serverId={S} />);

    fireEvent.contextMenu(row('t'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Settings' }));
    const select = document.querySelector('.channel-slowmode-select') as HTMLSelectElement;
    const labels = [...select.options].map((option) => option.textContent);
    expect(labels).toHaveLength(14);
    expect(labels[0]).toBe('Off');
    expect(select.selectedOptions[0]!.textContent).toBe('5 min');
    expect(labels[13]).toBe('6 h');
    expect(screen.getByText('Slow mode')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));

    fireEvent.contextMenu(row('v'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Settings' }));
    expect(document.querySelector('.channel-slowmode-select')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(world.writes()).toEqual([`PATCH /servers/${S}/channels/v`]));
    expect(world.calls.find((call) => call.method === 'PATCH')!.body).toEqual({
      name: 'v',
      topic: null,
    });
  });

  test('mute durations: "Until I turn it on" sends 100 × 365 days ahead, "Unmute channel" null', async () => {
    seed(['EditChannels'], [], [channel('t', 0)]);
    renderWithShell(<ChannelSidebar serverId={S} />);
    const openMute = () => {
      fireEvent.contextMenu(row('t'), { clientX: 5, clientY: 5 });
      fireEvent.click(screen.getByRole('menuitem', { name: 'Mute for…' }));
    };
    const before = Date.now();
    openMute();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Until I turn it on' }));
    openMute();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Unmute channel' }));
    await waitFor(() => expect(world.writes()).toHaveLength(2));
    const [forever, clear] = world.calls.filter((call) => call.method === 'PUT');
    const until = Date.parse((forever!.body as { mutedUntil: string }).mutedUntil);
    const span = 100 * 365 * 24 * 3600 * 1000;
    expect(until).toBeGreaterThanOrEqual(before + span);
    expect(until).toBeLessThanOrEqual(Date.now() + span);
    expect(clear!.body).toEqual({ mutedUntil: null });
    await waitFor(() =>
      expect(toastStore.getState().toasts.map((toast) => toast.message)).toEqual([
        'Muted until you turn it on.',
        'Channel unmuted.',
      ]),
    );
  });

  test('a permissions save keeps Everyone first and drops empty rules', async () => {
    world = setUpViews((call) => {
      if (call.method === 'GET' && call.path === `/servers/${S}/channels/t/permissions`) {
        return json(200, [
          {
            targetType: 'Role',
            targetRoleId: 'r1',
            targetUserId: null,
            allowPermissions: [],
            denyPermissions: ['SendMessages'],
          },
        ]);
      }
      if (call.method === 'PUT') return new Response(null, { status: 204 });
      return undefined;
    });
    seed(['EditChannels'], [], [channel('t', 0)]);
    serverStore.getState().setRoles(S, [
      {
        id: 'r1',
        name: 'Crew',
        position: 1,
        permissions: [],
        displaySeparately: false,
        mentionable: false,
        isSystemDefault: false,
        colorHex: null,
      },
    ]);
    renderWithShell(<ChannelSidebar serverId={S} />);
    fireEvent.contextMenu(row('t'), { clientX: 5, clientY: 5 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Permissions' }));
    await waitFor(() =>
      expect(document.querySelectorAll('.channel-permission-rule')).toHaveLength(2),
    );
    const cards = document.querySelectorAll('.channel-permission-rule');
    expect(cards[0]!.textContent).toContain('@everyone');
    expect(cards[0]!.querySelectorAll('.channel-permission-flag')).toHaveLength(50);
    // Turning the denied flag on in the allow row takes it out of the deny row.
    const allowSend = cards[1]!.querySelector(
      '.is-allow [data-flag="SendMessages"]',
    ) as HTMLElement;
    fireEvent.click(allowSend);
    fireEvent.click(allowSend);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(world.writes()).toEqual([`PUT /servers/${S}/channels/t/permissions`]),
    );
    expect(world.calls.find((call) => call.method === 'PUT')!.body).toEqual({ overrides: [] });
  });
});

describe('voice members', () => {
  test('a moderator drags a member to another voice channel; its own channel sends nothing', async () => {
    const { configureServerViews } = await import('../../serverList/services');
    const { member } = await import('../../../core/stores/testFixtures');
    const participant = {
      userId: 'u2',
      displayName: 'Mira',
      avatarUrl: null,
      isMuted: false,
      isSpeaking: false,
      isScreenSharing: false,
      screenShareLabel: null,
    };
    const view = {
      sessionChannelId: null,
      participants: [],
      channelParticipants: { v1: [participant] },
      isDeafened: false,
      viewedScreenShareUserId: null,
    };
    configureServerViews({
      voice: {
        subscribe: () => () => undefined,
        getView: () => view,
        toggleScreenShare: () => undefined,
      },
    });
    world = setUpViews((call) =>
      call.method === 'PUT' ? new Response(null, { status: 204 }) : undefined,
    );
    configureServerViews({
      voice: {
        subscribe: () => () => undefined,
        getView: () => view,
        toggleScreenShare: () => undefined,
      },
    });
    seed([], [], [channel('v1', 0, { type: 'voice' }), channel('v2', 1, { type: 'voice' })]);
    serverStore.getState().setServers([server(S, { ownerId: USER_ID })]);
    serverStore.getState().setMembers(S, [member(USER_ID), member('u2', { displayName: 'Mira' })]);
    renderWithShell(<ChannelSidebar serverId={S} />);

    expect(row('v1').querySelector('.channel-row-count')!.textContent).toBe('1');
    const mira = document.querySelector('[data-user-id="u2"]') as HTMLElement;
    expect(mira.title).toBe('Drag to move to another voice channel');

    press(mira);
    moveTo(30, 30);
    expect(document.body.classList.contains('is-voice-member-dragging')).toBe(true);
    expect(document.querySelector('.channel-drag-preview')!.textContent).toContain(
      'Move to voice channel',
    );
    fireEvent.pointerMove(row('v1'), { buttons: 1 });
    release();
    expect(world.writes()).toEqual([]);

    press(mira);
    moveTo(30, 30);
    fireEvent.pointerMove(row('v2'), { buttons: 1 });
    expect(row('v2').classList.contains('is-voice-drop-active')).toBe(true);
    release();
    await waitFor(() =>
      expect(world.writes()).toEqual([`PUT /servers/${S}/members/u2/voice-channel`]),
    );
    expect(world.calls.find((call) => call.method === 'PUT')!.body).toEqual({ channelId: 'v2' });
  });
});
