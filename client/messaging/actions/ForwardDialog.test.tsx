import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { json } from '../../core/api/testSupport';
import { serverStore } from '../../core/stores';
import { channel, server } from '../../core/stores/testFixtures';
import type { Channel, PermissionFlag } from '../../core/types';
import { ForwardDialog } from './ForwardDialog';
import { CH, setUpActions, toasts } from './testKit';

afterEach(cleanup);

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 10));
  });

const READ_WRITE: PermissionFlag[] = ['ViewChannel', 'SendMessages'];

function text(id: string, serverId: string, effectivePermissions = READ_WRITE): Channel {
  return { ...channel(id, serverId, 'text'), name: id, effectivePermissions };
}

function installServers() {
  const store = serverStore.getState();
  store.setServers([
    server('s-a', { name: 'Alpha' }),
    server('s-b', { name: 'Beta' }),
    server('s-c', { name: 'Never opened' }),
  ]);
  store.setChannels('s-a', [
    text(CH, 's-a'),
    text('a-one', 's-a'),
    text('a-readonly', 's-a', ['ViewChannel']),
    { ...channel('a-voice', 's-a', 'voice'), effectivePermissions: READ_WRITE },
    text('a-two', 's-a'),
  ]);
  store.setChannels('s-b', [
    text('b-one', 's-b', ['Administrator']),
    text('b-two', 's-b'),
    text('b-three', 's-b'),
    text('b-hidden', 's-b', ['SendMessages']),
    text('b-four', 's-b'),
  ]);
}

function mount() {
  const onClose = () => undefined;
  render(<ForwardDialog channelId={CH} messageId="m-1" onClose={onClose} />);
  const tick = (name: string) => fireEvent.click(screen.getByRole('checkbox', { name }));
  return { tick };
}

describe('the forward dialog', () => {
  it('offers readable, writable text channels other than the source, grouped by server', () => {
    setUpActions();
    installServers();
    mount();
    const groups = screen.getAllByRole('group');
    expect(
      groups.map((group) =>
        within(group)
          .getAllByRole('checkbox')
          .map((box) => box.parentElement?.textContent),
      ),
    ).toEqual([
      ['#a-one', '#a-two'],
      ['#b-one', '#b-two', '#b-three', '#b-four'],
    ]);
    expect(groups.map((group) => group.querySelector('legend')?.textContent)).toEqual([
      'Alpha',
      'Beta',
    ]);
  });

  it('refuses a sixth channel and sends the five in the order picked', async () => {
    const world = setUpActions(() => json(201, { messages: [] }));
    installServers();
    const { tick } = mount();
    for (const name of ['b-two', 'a-one', 'b-four', 'a-two', 'b-one']) tick(name);
    tick('b-three');
    expect(toasts()).toEqual([{ type: 'error', message: 'You can pick at most 5 channels.' }]);
    expect(screen.getByRole('checkbox', { name: 'b-three' })).toHaveProperty('checked', false);
    // Unticking frees a place, and the order follows the picking.
    tick('a-one');
    tick('b-three');
    fireEvent.click(screen.getByRole('button', { name: 'Forward (5)' }));
    await flush();
    expect(world.calls.map((call) => [call.method, call.path, call.body])).toEqual([
      [
        'POST',
        `/channels/${CH}/messages/m-1/forward`,
        { targetChannelIds: ['b-two', 'b-four', 'a-two', 'b-one', 'b-three'] },
      ],
    ]);
    expect(toasts().at(-1)).toEqual({ type: 'success', message: 'Forwarded to 5 channels.' });
  });

  it('keeps the selection and shows the API error text on failure', async () => {
    setUpActions(() => json(403, { code: 'messages.forward_target_forbidden' }));
    installServers();
    const { tick } = mount();
    tick('a-one');
    fireEvent.click(screen.getByRole('button', { name: 'Forward (1)' }));
    await flush();
    expect(toasts()).toHaveLength(1);
    expect(toasts()[0]?.type).toBe('error');
    expect(screen.getByRole('checkbox', { name: 'a-one' })).toHaveProperty('checked', true);
    expect(screen.getByRole('button', { name: 'Forward (1)' })).toHaveProperty('disabled', false);
  });

  it('says so when there is nowhere to forward, and cannot send nothing', () => {
    setUpActions();
    mount();
    expect(screen.getByText('No eligible channels to forward to.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Forward (0)' })).toHaveProperty('disabled', true);
  });
});
