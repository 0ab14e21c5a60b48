import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { configureShell } from '../../core/shell/services';
import {
  notificationStore,
  readStateStore,
  serverStore,
  toastStore,
  workspaceStore,
} from '../../core/stores';
import { server } from '../../core/stores/testFixtures';
import type { Channel, PermissionFlag } from '../../core/types';
import { ChannelSidebar } from '../sidebar/views/ChannelSidebar';
import { serverDialogStore } from './dialogStore';
import { inviteCodeFromText, inviteLink } from './inviteCode';
import { badgeText, serverInitials } from './labels';
import { ServerRail } from './ServerRail';
import { configureServerViews } from './services';
import { json, renderWithShell, setUpViews, USER_ID, type ViewWorld } from './viewTestKit';

let world: ViewWorld;

beforeEach(() => {
  world = setUpViews();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function toasts(): string[] {
  return toastStore.getState().toasts.map((toast) => `${toast.type}: ${toast.message}`);
}

describe('invite code reduction', () => {
  test.each([
    ['AbC123', 'AbC123'],
    ['  AbC123  ', 'AbC123'],
    ['https://murvane.example/en/invite/AbC123', 'AbC123'],
    ['https://murvane.example/tr/INVITE/AbC123/', 'AbC123'],
    ['https://murvane.example/en/invite/AbC123?ref=dm', 'AbC123'],
    ['https://murvane.example/en/invite/AbC123#top', 'AbC123'],
    ['murvane://invite/AbC123', 'AbC123'],
    ['  murvane://invite/AbC123/extra  ', 'AbC123'],
    ['https://murvane.example/en/join', 'https://murvane.example/en/join'],
  ])('%s → %s', (typed, code) => {
    expect(inviteCodeFromText(typed)).toBe(code);
  });

  test('the shareable link carries the interface language', () => {
    expect(inviteLink('AbC123', 'tr', 'https://murvane.example')).toBe(
      'https://murvane.example/tr/invite/AbC123',
    );
  });

  test('initials and badges', () => {
    expect(serverInitials('deep circuit lab')).toBe('DC');
    expect(serverInitials('  ops ')).toBe('O');
    expect(badgeText(0)).toBeNull();
    expect(badgeText(99)).toBe('99');
    expect(badgeText(100)).toBe('99+');
  });
});

describe('server rail', () => {
  test('the home badge sums the centre and the channel unread counts, "99+" above 99', () => {
    serverStore.getState().setServers([server('s1', { name: 'deep circuit' })]);
    renderWithShell(<ServerRail />);
    expect(document.querySelector('.server-rail-badge')).toBeNull();
    act(() => {
      notificationStore.getState().setUnreadCount(60);
      readStateStore.getState().applySnapshot({ channelId: 'c1', unreadCount: 40 });
    });
    expect(document.querySelector('.server-rail-badge')!.textContent).toBe('99+');
    expect(screen.getByRole('navigation', { name: 'Choose server' })).toBeTruthy();
    const button = screen.getByTitle('deep circuit');
    expect(button.textContent).toBe('DC');
  });

  test('joining by a pasted link sends only the code and adds the server', async () => {
    const joined = server('s9', { name: 'Joined' });
    world = setUpViews((call) =>
      call.method === 'POST' && call.path === '/invites/AbC123/join'
        ? json(200, joined)
        : undefined,
    );
    renderWithShell(<ServerRail />);
    fireEvent.click(screen.getByRole('button', { name: 'Add server' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Join' }));
    fireEvent.change(screen.getByPlaceholderText('Paste the code or a murvane://invite/... link'), {
      target: { value: ' murvane://invite/AbC123 ' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Join server' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(world.writes()).toEqual(['POST /invites/AbC123/join']);
    expect(serverStore.getState().servers.map((entry) => entry.id)).toEqual(['s9']);
  });

  test('a failed join shows the invalid invite text inside the dialog', async () => {
    world = setUpViews((call) => (call.method === 'POST' ? json(404, {}) : undefined));
    renderWithShell(<ServerRail />);
    act(() => serverDialogStore.getState().openAddServer());
    fireEvent.click(screen.getByRole('tab', { name: 'Join' }));
    fireEvent.change(screen.getByPlaceholderText('Paste the code or a murvane://invite/... link'), {
      target: { value: 'nope' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Join server' }));
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe('The invite code is invalid.'),
    );
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  test('creating sends the trimmed name and appends the server', async () => {
    serverStore.getState().setServers([server('s1')]);
    world = setUpViews((call) =>
      call.method === 'POST' ? json(200, server('s2', { name: 'Deep Circuit' })) : undefined,
    );
    serverStore.getState().setServers([server('s1')]);
    renderWithShell(<ServerRail />);
    act(() => serverDialogStore.getState().openAddServer());
    const submit = screen.getByRole('button', { name: 'Create server' }) as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('For example: Deep Circuit'), {
      target: { value: '  Deep Circuit ' },
    });
    fireEvent.click(submit);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(world.calls.find((call) => call.method === 'POST')!.body).toEqual({
      name: 'Deep Circuit',
    });
    expect(serverStore.getState().servers.map((entry) => entry.id)).toEqual(['s1', 's2']);
  });
});

describe('delete and leave confirmation', () => {
  test('"Delete server" needs the exact, case-sensitive name', async () => {
    world = setUpViews((call) =>
      call.method === 'DELETE' ? new Response(null, { status: 204 }) : undefined,
    );
    serverStore
      .getState()
      .setServers([
        server('s1', { name: 'Deep Circuit', ownerId: USER_ID }),
        server('s2', { name: 'Other' }),
      ]);
    workspaceStore.getState().setActiveWorkspace('server');
    serverStore.getState().setActiveServer('s1');
    renderWithShell(<ServerRail />);
    fireEvent.contextMenu(screen.getByTitle('Deep Circuit'), { clientX: 10, clientY: 10 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete server' }));

    const input = screen.getByPlaceholderText('Deep Circuit');
    const submit = document.querySelector('.server-confirm-submit') as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    fireEvent.change(input, { target: { value: 'deep circuit' } });
    expect(submit.disabled).toBe(true);
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(world.writes()).toEqual([]);
    fireEvent.change(input, { target: { value: ' Deep Circuit ' } });
    expect(submit.disabled).toBe(false);
    fireEvent.keyDown(input, { key: 'Enter' });

    await waitFor(() => expect(toasts()).toEqual(['success: Server deleted']));
    expect(world.writes()).toEqual(['DELETE /servers/s1']);
    expect(serverStore.getState().servers.map((entry) => entry.id)).toEqual(['s2']);
    // The open server was removed: the first remaining one opens.
    expect(serverStore.getState().activeServerId).toBe('s2');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('a failed delete keeps the server and the dialog', async () => {
    world = setUpViews((call) => (call.method === 'DELETE' ? json(500, {}) : undefined));
    serverStore.getState().setServers([server('s1', { name: 'Ops', ownerId: USER_ID })]);
    renderWithShell(<ServerRail />);
    act(() => serverDialogStore.getState().openConfirm('s1', 'list'));
    fireEvent.change(screen.getByPlaceholderText('Ops'), { target: { value: 'Ops' } });
    fireEvent.click(document.querySelector('.server-confirm-submit')!);
    await waitFor(() => expect(toasts()).toEqual(['error: The server could not be deleted']));
    expect(serverStore.getState().servers).toHaveLength(1);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  test('leaving from the sidebar ends the voice session in that server first, then shows home', async () => {
    const order: string[] = [];
    world = setUpViews((call) => {
      order.push(`${call.method} ${call.path}`);
      return call.method === 'DELETE' ? new Response(null, { status: 204 }) : undefined;
    });
    configureShell({
      voice: {
        leaveVoiceChannel: () => {
          order.push('leave voice');
        },
      },
    });
    const view = {
      sessionChannelId: 'v1',
      participants: [],
      channelParticipants: {},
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
    const voice: Channel = {
      id: 'v1',
      serverId: 's1',
      categoryId: null,
      name: 'lounge',
      type: 'voice',
      position: 0,
      slowmodeSeconds: 0,
      effectivePermissions: [],
    };
    serverStore.getState().setServers([server('s1', { name: 'Ops', ownerId: 'someone' })]);
    serverStore.getState().setChannels('s1', [voice]);
    workspaceStore.getState().setActiveWorkspace('server');
    serverStore.getState().setActiveServer('s1');
    renderWithShell(
      <>
        <ChannelSidebar serverId="s1" />
        <ServerRail />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Ops menu' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Leave server' }));
    expect(screen.queryByPlaceholderText('Ops')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Leave server' }));
    await waitFor(() => expect(toasts()).toEqual(['success: You left the server']));
    expect(order.filter((entry) => !entry.startsWith('GET'))).toEqual([
      'leave voice',
      'DELETE /servers/s1/membership',
    ]);
    expect(serverStore.getState().servers).toEqual([]);
    expect(workspaceStore.getState().activeWorkspace).toBe('friends');
  });
});

describe('invite dialog', () => {
  function seedInviteServer(permissions: PermissionFlag[]) {
    serverStore
      .getState()
      .setServers([server('s1', { name: 'Ops', currentUserPermissions: permissions })]);
  }

  test('copying shows "Copied" on that button for 2000 ms', async () => {
    let made = 0;
    world = setUpViews((call) => {
      if (call.method !== 'POST') return undefined;
      made += 1;
      return json(200, {
        id: `i${made}`,
        code: `CODE${made}`,
        expiresAt: '2030-01-01T12:00:00Z',
        maxUses: null,
        useCount: 0,
        creatorDisplayName: null,
        createdAt: '2029-12-31T12:00:00Z',
      });
    });
    const copied: string[] = [];
    configureServerViews({ copyText: async (text) => void copied.push(text) });
    seedInviteServer(['CreateInvites']);
    renderWithShell(<ServerRail />);
    act(() => serverDialogStore.getState().openInvite('s1'));
    expect((screen.getByRole('button', { name: 'Copy link' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    await waitFor(() => expect(screen.getByText('CODE1')).toBeTruthy());
    expect(world.calls.find((call) => call.method === 'POST')!.body).toEqual({
      expiresInHours: 24,
      isUnlimited: false,
    });
    // Create right only: no permanent toggle.
    expect(screen.queryByRole('checkbox')).toBeNull();

    vi.useFakeTimers();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy code' }));
    });
    expect(copied).toEqual(['CODE1']);
    expect(document.querySelector('.invite-copy-code')!.textContent).toBe('Copied');
    expect(document.querySelector('.invite-copy-link')!.textContent).toBe('Copy link');
    act(() => vi.advanceTimersByTime(1999));
    expect(document.querySelector('.invite-copy-code')!.textContent).toBe('Copied');
    act(() => vi.advanceTimersByTime(1));
    expect(document.querySelector('.invite-copy-code')!.textContent).toBe('Copy code');
  });

  test('toggling the permanent option twice creates two more invites', async () => {
    world = setUpViews((call) =>
      call.method === 'POST'
        ? json(200, {
            id: 'i',
            code: 'C',
            expiresAt: null,
            maxUses: null,
            useCount: 0,
            creatorDisplayName: null,
            createdAt: '2029-12-31T12:00:00Z',
          })
        : undefined,
    );
    seedInviteServer(['CreateInvites', 'ManageInvites']);
    renderWithShell(<ServerRail />);
    act(() => serverDialogStore.getState().openInvite('s1'));
    await waitFor(() =>
      expect((screen.getByRole('checkbox') as HTMLInputElement).disabled).toBe(false),
    );
    fireEvent.click(screen.getByRole('checkbox'));
    await waitFor(() =>
      expect((screen.getByRole('checkbox') as HTMLInputElement).disabled).toBe(false),
    );
    fireEvent.click(screen.getByRole('checkbox'));
    await waitFor(() => expect(world.writes()).toHaveLength(3));
    expect(world.calls.filter((call) => call.method === 'POST').map((call) => call.body)).toEqual([
      { expiresInHours: 24, isUnlimited: false },
      { expiresInHours: null, isUnlimited: true },
      { expiresInHours: 24, isUnlimited: false },
    ]);
  });

  test('without CreateInvites it says so and creates nothing', () => {
    seedInviteServer([]);
    renderWithShell(<ServerRail />);
    act(() => serverDialogStore.getState().openInvite('s1'));
    expect(screen.getByRole('dialog').textContent).toContain(
      'You do not have permission to create a new invite in this server.',
    );
    expect(world.writes()).toEqual([]);
  });
});

describe('registration', () => {
  test('fills the shell slots and lets the shell open the add-server dialog', async () => {
    const { registerServerViews } = await import('../registerServerViews');
    const { shellRegions } = await import('../../core/shell/regions');
    const { shellServices } = await import('../../core/shell/services');
    registerServerViews();
    expect(shellRegions().ChannelSidebar).toBe(ChannelSidebar);
    expect(shellRegions().ServerRail).toBe(ServerRail);
    shellServices().desktop.openAddServer();
    expect(serverDialogStore.getState().addServerOpen).toBe(true);
  });
});
