import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { json } from '../../core/api/testSupport';
import { channelMessageStore } from '../../core/stores';
import { reactionPickerRequests } from '../reactions/pickerRequests';
import type { MessageRowContext } from '../timeline/chatExtensions';
import { editingStore } from './editingStore';
import { MessageActions } from './MessageActions';
import { CH, heldMessage, ME, OTHER, setUpActions, SRV, storedMessage, toasts } from './testKit';

afterEach(cleanup);

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 10));
  });

function context(extra: Partial<MessageRowContext> = {}): MessageRowContext {
  return {
    message: heldMessage(),
    channelId: CH,
    serverId: SRV,
    canManageMessages: false,
    canReact: false,
    canManageReactions: false,
    onPinsChanged: () => undefined,
    ...extra,
  };
}

function barLabels(): string[] {
  return within(screen.getByRole('toolbar'))
    .getAllByRole('button')
    .map((button) => button.getAttribute('aria-label') ?? '');
}

describe('the hover actions bar', () => {
  it.each([
    {
      row: "another's message, every right",
      author: OTHER,
      deleted: false,
      rights: { canManageMessages: true, canReact: true },
      labels: ['Reply to message', 'Pin message', 'Add reaction', 'Forward', 'Report message'],
    },
    {
      row: 'own message, no rights',
      author: ME,
      deleted: false,
      rights: {},
      labels: ['Reply to message', 'Forward', 'Edit message', 'Delete message'],
    },
    {
      row: 'own message, every right',
      author: ME,
      deleted: false,
      rights: { canManageMessages: true, canReact: true },
      labels: [
        'Reply to message',
        'Pin message',
        'Add reaction',
        'Forward',
        'Edit message',
        'Delete message',
      ],
    },
    {
      row: "another's deleted message, seen by a moderator",
      author: OTHER,
      deleted: true,
      rights: { canReact: true, canManageMessages: true },
      labels: ['Reply to message'],
    },
    {
      row: 'own deleted message',
      author: ME,
      deleted: true,
      rights: { canReact: true },
      labels: ['Reply to message', 'Edit message', 'Delete message'],
    },
  ])('$row', ({ author, deleted, rights, labels }) => {
    setUpActions();
    render(
      <MessageActions
        {...context({ message: heldMessage({ authorId: author, isDeleted: deleted }), ...rights })}
      />,
    );
    expect(barLabels()).toEqual(labels);
  });

  it('offers unpinning on a pinned message', () => {
    setUpActions();
    render(
      <MessageActions
        {...context({
          message: heldMessage({ pinnedAt: '2024-01-01T00:00:00Z' }),
          canManageMessages: true,
        })}
      />,
    );
    expect(barLabels()).toContain('Remove message from pins');
  });

  it('hides while the message is being edited', () => {
    setUpActions();
    const row = context({ message: heldMessage({ authorId: ME }) });
    render(<MessageActions {...row} />);
    fireEvent.click(screen.getByLabelText('Edit message'));
    expect(editingStore.getState().editingMessageId).toBe(row.message.id);
    expect(screen.queryByRole('toolbar')).toBeNull();
  });

  it('replies and opens the reaction picker for this message', () => {
    setUpActions();
    const row = context({ canReact: true });
    render(<MessageActions {...row} />);
    fireEvent.click(screen.getByLabelText('Reply to message'));
    expect(channelMessageStore.getState().replyTargets[CH]?.id).toBe(row.message.id);
    fireEvent.click(screen.getByLabelText('Add reaction'));
    expect(reactionPickerRequests.getState().openForMessageId).toBe(row.message.id);
  });
});

describe('pinning', () => {
  it('stores a local copy when the service answers without the message', async () => {
    const world = setUpActions(() => new Response(null, { status: 204 }));
    const onPinsChanged = vi.fn();
    render(<MessageActions {...context({ canManageMessages: true, onPinsChanged })} />);
    fireEvent.click(screen.getByLabelText('Pin message'));
    await flush();
    expect(world.writes()).toEqual([`PUT /channels/${CH}/messages/m-1/pin`]);
    expect(storedMessage('m-1')?.pinnedAt).toEqual(expect.any(String));
    expect(onPinsChanged).toHaveBeenCalledTimes(1);
    expect(toasts()).toEqual([{ type: 'success', message: 'Message pinned' }]);
  });

  it('stores the message the service returns on unpin', async () => {
    setUpActions((call) =>
      call.method === 'DELETE'
        ? json(200, { ...held, pinnedAt: null, content: 'fresh' })
        : undefined,
    );
    const held = heldMessage({ pinnedAt: '2024-01-01T00:00:00Z' });
    render(<MessageActions {...context({ message: held, canManageMessages: true })} />);
    fireEvent.click(screen.getByLabelText('Remove message from pins'));
    await flush();
    expect(storedMessage('m-1')).toMatchObject({ pinnedAt: null, content: 'fresh' });
    expect(toasts()).toEqual([{ type: 'success', message: 'Message removed from pins' }]);
  });

  it('shows the API error text and changes nothing on failure', async () => {
    setUpActions(() => json(403, { code: 'messages.operation_forbidden' }));
    const onPinsChanged = vi.fn();
    render(<MessageActions {...context({ canManageMessages: true, onPinsChanged })} />);
    fireEvent.click(screen.getByLabelText('Pin message'));
    await flush();
    expect(storedMessage('m-1')?.pinnedAt).toBeUndefined();
    expect(onPinsChanged).not.toHaveBeenCalled();
    expect(toasts()).toHaveLength(1);
    expect(toasts()[0]?.type).toBe('error');
  });
});

describe('deleting', () => {
  it('asks first and removes the message only when the service agreed', async () => {
    const world = setUpActions();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    render(<MessageActions {...context({ message: heldMessage({ authorId: ME }) })} />);
    fireEvent.click(screen.getByLabelText('Delete message'));
    await flush();
    expect(confirm).toHaveBeenCalledWith('Do you want to delete this message?');
    expect(world.writes()).toEqual([]);

    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByLabelText('Delete message'));
    await flush();
    expect(world.writes()).toEqual([`DELETE /channels/${CH}/messages/m-1`]);
    expect(storedMessage('m-1')).toBeUndefined();
  });

  it('leaves the message and says nothing when the delete fails', async () => {
    setUpActions(() => json(500, {}));
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    render(<MessageActions {...context({ message: heldMessage({ authorId: ME }) })} />);
    fireEvent.click(screen.getByLabelText('Delete message'));
    await flush();
    expect(storedMessage('m-1')).toBeDefined();
    expect(toasts()).toEqual([]);
  });
});
