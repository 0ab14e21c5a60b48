import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { json } from '../../core/api/testSupport';
import { MessageRow } from '../timeline/MessageRow';
import { revisionsRequest } from './revisionsRequest';
import { registerMessageActions } from './register';
import { CH, heldMessage, ME, setUpActions, SRV } from './testKit';

let restore: () => void = () => undefined;
afterEach(() => {
  cleanup();
  restore();
});

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 10));
  });

function row() {
  const message = heldMessage({ authorId: ME, content: 'now', editedAt: '2024-01-02T00:00:00Z' });
  return render(
    <MessageRow
      message={message}
      channelId={CH}
      serverId={SRV}
      canManageMessages={false}
      canReact={false}
      canManageReactions={false}
      onPinsChanged={() => undefined}
      hasHeader
      isOwn
      highlighted={false}
      unreadRecent={false}
    />,
  );
}

describe('the actions installed into a message row', () => {
  it('put the edit box in place of the bubble', () => {
    setUpActions();
    restore = registerMessageActions();
    const view = row();
    fireEvent.click(screen.getByLabelText('Edit message'));
    expect(view.container.querySelector('.message-bubble')).toBeNull();
    expect((screen.getByRole('textbox') as HTMLTextAreaElement).value).toBe('now');
    expect(view.container.querySelector('.message-actions-bar')).toBeNull();
  });

  it('open the edit history from the marker, and drop it with the row', async () => {
    setUpActions(() =>
      json(200, [{ id: 'r', content: 'before', capturedAt: '2024-01-01T00:00:00Z' }]),
    );
    restore = registerMessageActions();
    const view = row();
    fireEvent.click(screen.getByRole('button', { name: 'Edited' }));
    await flush();
    expect(screen.getByRole('dialog', { name: 'Previous versions of this message' })).toBeTruthy();
    expect(screen.getByText('before')).toBeTruthy();
    view.unmount();
    expect(revisionsRequest.getState().messageId).toBeNull();
  });
});
