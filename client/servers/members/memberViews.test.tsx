import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { serverStore, toastStore } from '../../core/stores';
import { member, server } from '../../core/stores/testFixtures';
import type { Role } from '../../core/types';
import type { PermissionFlag } from '../../core/types/permissions';
import {
  USER_ID,
  json,
  renderWithShell,
  setUpViews,
  type ViewWorld,
} from '../serverList/viewTestKit';
import { MemberActionsMenuHost } from './MemberActionsMenu';
import { MemberPopoutHost } from './MemberPopout';
import { memberMenuStore, memberPopoutStore } from './memberStores';
import { ModerationDialogHost } from './ModerationDialogs';

const SERVER = 's1';

function role(id: string, position: number, extra: Partial<Role> = {}): Role {
  return {
    id,
    name: id,
    colorHex: null,
    position,
    permissions: [],
    displaySeparately: false,
    mentionable: false,
    isSystemDefault: false,
    ...extra,
  };
}

const ROLES = [
  role('everyone', 0, { isSystemDefault: true }),
  role('Admins', 30),
  role('Mods', 20),
  role('Helpers', 10),
];

/** The user (a moderator unless told otherwise) and three others. */
function seed(ownRoles: string[], perms: PermissionFlag[], ownerId = 'owner') {
  const store = serverStore.getState();
  store.setServers([server(SERVER, { ownerId, currentUserPermissions: perms })]);
  store.setRoles(SERVER, ROLES);
  store.setMembers(SERVER, [
    member(USER_ID, { displayName: 'Alex', roleIds: ownRoles }),
    member('owner', { displayName: 'Olga' }),
    member('peer', { displayName: 'Pia', roleIds: ['Mods'] }),
    member('newbie', { displayName: 'Nina', roleIds: ['Helpers'] }),
  ]);
}

function openMenu(userId: string, source: 'member-list' | 'message-author' = 'member-list') {
  act(() =>
    memberMenuStore.getState().openMenu({ serverId: SERVER, userId, x: 10, y: 10, source }),
  );
}

function itemNames(): string[] {
  const menu = document.querySelector('.member-actions-menu');
  if (!menu) return [];
  return within(menu as HTMLElement)
    .queryAllByRole('menuitem')
    .map((item) => item.querySelector('.popup-menu-label')?.textContent ?? '');
}

const MODERATION = ['Apply timeout', 'Mute on server', 'Ban on server', 'Remove from server'];

function lastToast() {
  return toastStore.getState().toasts.at(-1);
}

describe('member actions menu', () => {
  let world: ViewWorld;
  let failRoles = false;

  beforeEach(() => {
    failRoles = false;
    world = setUpViews((call) => {
      if (call.method === 'PUT' && call.path.endsWith('/roles') && failRoles) {
        return json(500, { code: 'internal', message: 'boom' });
      }
      if (call.method === 'PUT') return new Response(null, { status: 204 });
      // The reload after a failure is seen, but keeps the store as the test left it.
      if (call.method === 'GET' && call.path === `/servers/${SERVER}`) return json(503, {});
      return undefined;
    });
    renderWithShell(
      <>
        <MemberActionsMenuHost />
        <ModerationDialogHost />
      </>,
    );
  });

  afterEach(() => {
    cleanup();
    act(() => {
      memberMenuStore.getState().closeMenu();
      memberMenuStore.getState().closeDialog();
    });
  });

  it.each([
    ['a moderator on a member below', ['Mods'], 'newbie', MODERATION],
    ['a moderator on an equal', ['Mods'], 'peer', []],
    ['a moderator on the owner', ['Admins'], 'owner', []],
  ])('%s', (_name, ownRoles, target, expected) => {
    seed(ownRoles, ['KickMembers', 'MuteMembers', 'BanMembers', 'TimeoutMembers']);
    openMenu(target);
    expect(itemNames().filter((name) => MODERATION.includes(name))).toEqual(expected);
  });

  it('offers the owner no moderation of their own membership', () => {
    seed([], [], USER_ID);
    openMenu(USER_ID, 'message-author');
    expect(itemNames().filter((name) => MODERATION.includes(name))).toEqual([]);
    openMenu('newbie');
    expect(itemNames().filter((name) => MODERATION.includes(name))).toEqual(MODERATION);
  });

  it('puts the old roles back, reports and reloads when a role change fails', async () => {
    seed(['Admins'], ['ManageRoles']);
    failRoles = true;
    openMenu('newbie');
    fireEvent.click(screen.getByRole('menuitem', { name: /Manage roles/ }));
    const mods = screen.getByRole('menuitemcheckbox', { name: /Mods/ });
    fireEvent.click(mods);
    // Shown at once...
    expect(
      serverStore.getState().members[SERVER]?.find((m) => m.userId === 'newbie')?.roleIds,
    ).toEqual(['Helpers', 'Mods']);
    // ...and undone when the service refuses.
    await waitFor(() => expect(lastToast()?.type).toBe('error'));
    expect(
      serverStore.getState().members[SERVER]?.find((m) => m.userId === 'newbie')?.roleIds,
    ).toEqual(['Helpers']);
    expect(world.writes()).toEqual([`PUT /servers/${SERVER}/members/newbie/roles`]);
    await waitFor(() =>
      expect(
        world.calls.some((call) => call.method === 'GET' && call.path === `/servers/${SERVER}`),
      ).toBe(true),
    );
  });

  it('refuses a custom timeout in the past without a request', async () => {
    seed(['Admins'], ['TimeoutMembers']);
    openMenu('newbie');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Apply timeout' }));
    const dialog = document.querySelector('.moderation-dialog') as HTMLElement;
    fireEvent.click(within(dialog).getByRole('radio', { name: 'Custom' }));
    fireEvent.change(within(dialog).getByLabelText('Custom end time'), {
      target: { value: '2020-01-01T10:00' },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Apply timeout' }));
    expect(lastToast()).toMatchObject({
      type: 'error',
      message: 'Choose a valid timeout duration.',
    });
    expect(world.writes()).toEqual([]);
  });

  it('sends the default preset with a trimmed reason', async () => {
    seed(['Admins'], ['TimeoutMembers']);
    openMenu('newbie');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Apply timeout' }));
    const dialog = document.querySelector('.moderation-dialog') as HTMLElement;
    fireEvent.change(within(dialog).getByPlaceholderText('Optional reason'), {
      target: { value: '  calm down ' },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Apply timeout' }));
    await waitFor(() => expect(document.querySelector('.moderation-dialog')).toBeNull());
    const sent = world.calls.find((call) => call.method === 'PUT');
    expect(sent?.body).toEqual({ durationMinutes: 60, untilUtc: null, reason: 'calm down' });
  });
});

describe('member popout note', () => {
  let world: ViewWorld;

  afterEach(() => {
    cleanup();
    act(() => memberPopoutStore.getState().closePopout());
  });

  beforeEach(() => {
    world = setUpViews((call) => {
      if (call.path === '/users/newbie/note' && call.method === 'GET') {
        return json(200, { content: 'met at the meetup' });
      }
      if (call.path === '/users/newbie/note' && call.method === 'PUT') {
        return json(200, { content: (call.body as { content: string }).content });
      }
      return undefined;
    });
    seed([], []);
    renderWithShell(<MemberPopoutHost />);
  });

  const open = () =>
    act(() =>
      memberPopoutStore.getState().openPopout({
        serverId: SERVER,
        userId: 'newbie',
        anchorRect: { left: 100, top: 100, width: 200, height: 40 },
        source: 'member-list',
      }),
    );

  it('closing without a change sends nothing', async () => {
    open();
    const note = await screen.findByDisplayValue('met at the meetup');
    expect(note.getAttribute('maxlength')).toBe('512');
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(memberPopoutStore.getState().popout).toBeNull());
    expect(world.writes()).toEqual([]);
  });

  it('saves a changed note once, trimmed, before closing', async () => {
    open();
    const note = await screen.findByDisplayValue('met at the meetup');
    fireEvent.change(note, { target: { value: ' plays the cello  ' } });
    fireEvent.blur(note);
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(memberPopoutStore.getState().popout).toBeNull());
    const puts = world.calls.filter((call) => call.method === 'PUT');
    expect(puts.map((call) => call.body)).toEqual([{ content: 'plays the cello' }]);
  });
});
