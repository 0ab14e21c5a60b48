import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { serverStore } from '../../core/stores';
import { member, server } from '../../core/stores/testFixtures';
import type { Role } from '../../core/types';
import type { PermissionFlag } from '../../core/types/permissions';
import { USER_ID, json, renderWithShell, setUpViews } from '../serverList/viewTestKit';
import ServerSettingsWindow from './ServerSettingsWindow';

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

function open(perms: PermissionFlag[], ownRoles: string[] = [], roles: Role[] = []) {
  const store = serverStore.getState();
  store.setServers([server(SERVER, { name: 'Lab', currentUserPermissions: perms })]);
  store.setRoles(SERVER, roles);
  store.setMembers(SERVER, [member(USER_ID, { roleIds: ownRoles })]);
  renderWithShell(<ServerSettingsWindow serverId={SERVER} />);
}

const INVITE = {
  id: 'i1',
  code: 'abc123',
  expiresAt: null,
  maxUses: null,
  useCount: 2,
  creatorDisplayName: 'Olga',
  createdAt: '2026-01-01T00:00:00Z',
};

describe('server settings window', () => {
  afterEach(() => cleanup());

  it('opens a creator of invites on the invites tab with no history and no permanent option', async () => {
    const world = setUpViews((call) =>
      call.path === `/servers/${SERVER}/invites` && call.method === 'POST'
        ? json(200, { ...INVITE, expiresAt: '2030-01-01T00:00:00Z' })
        : undefined,
    );
    open(['CreateInvites']);
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['Invites']);
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('Invites');
    expect(screen.getByText('Create only')).toBeTruthy();
    expect(screen.queryByText('Permanent invite')).toBeNull();
    expect(screen.queryByText('Invite history')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Create 24-hour invite' }));
    await screen.findByText('abc123');
    expect(world.calls.find((call) => call.method === 'POST')?.body).toEqual({
      expiresInHours: 24,
      isUnlimited: false,
    });
    // Without the manage right the history is never asked for.
    expect(
      world.calls.some((call) => call.method === 'GET' && call.path.endsWith('/invites')),
    ).toBe(false);
  });

  it('lists the history with its lifetime and usage for those who manage invites', async () => {
    setUpViews((call) =>
      call.path === `/servers/${SERVER}/invites` ? json(200, [INVITE]) : undefined,
    );
    open(['CreateInvites', 'ManageInvites']);
    const item = await waitFor(() => {
      const found = document.querySelector('[data-invite-code="abc123"]');
      if (!found) throw new Error('no history yet');
      return found as HTMLElement;
    });
    expect(within(item).getByText('Status: Permanent')).toBeTruthy();
    expect(within(item).getByText('Uses: 2 / unlimited')).toBeTruthy();
    expect(screen.getByText('Permanent invite')).toBeTruthy();
  });

  it('lets a moderator drag only the roles below their own', () => {
    setUpViews();
    const roles = [
      role('everyone', 0, { isSystemDefault: true }),
      role('Admins', 40),
      role('Mods', 30),
      role('Helpers', 20),
      role('Regulars', 10),
    ];
    open(['ManageRoles'], ['Mods'], roles);
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('Roles');
    const draggable = [...document.querySelectorAll<HTMLElement>('.role-entry[data-role-id]')].map(
      (entry) => [entry.dataset.roleId, entry.dataset.draggable],
    );
    expect(draggable).toEqual([
      ['Admins', 'false'],
      ['Mods', 'false'],
      ['Helpers', 'true'],
      ['Regulars', 'true'],
    ]);
    act(() => {
      fireEvent.click(screen.getByText('Mods'));
    });
    // A role at one's own rank is shown but cannot be edited.
    expect((screen.getByLabelText('Role name') as HTMLInputElement).disabled).toBe(true);
  });

  it('keeps only what a vanity code may hold and sends null for an emptied field', async () => {
    const world = setUpViews((call) =>
      call.method === 'PUT' && call.path.endsWith('/vanity')
        ? json(200, server(SERVER, { name: 'Lab', vanityCode: null }))
        : undefined,
    );
    const store = serverStore.getState();
    store.setServers([
      server(SERVER, {
        name: 'Lab',
        vanityCode: 'old',
        currentUserPermissions: ['ManageServerSettings'],
      }),
    ]);
    renderWithShell(<ServerSettingsWindow serverId={SERVER} />);
    const field = screen.getByPlaceholderText('cool-murvane') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'My Server!' } });
    expect(field.value).toBe('myserver');
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save vanity code' }));
    await waitFor(() => expect(world.writes()).toEqual([`PUT /servers/${SERVER}/vanity`]));
    expect(world.calls.find((call) => call.method === 'PUT')?.body).toEqual({ code: null });
  });
});
