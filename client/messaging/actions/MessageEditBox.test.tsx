import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { json } from '../../core/api/testSupport';
import { ALICE, installServer } from '../content/testFixtures';
import { editingStore, startEditing } from './editingStore';
import { EditableBubble } from './MessageEditBox';
import { CH, heldMessage, ME, setUpActions, storedMessage, toasts } from './testKit';

afterEach(cleanup);

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 10));
  });

function mountEditing(content: string) {
  const message = heldMessage({ authorId: ME, content });
  const view = render(
    <EditableBubble
      message={message}
      channelId={CH}
      bubble={<p className="bubble">{message.content}</p>}
    />,
  );
  act(() => startEditing(message.id));
  const box = screen.getByRole('textbox') as HTMLTextAreaElement;
  const type = (value: string) =>
    fireEvent.change(box, { target: { value, selectionStart: value.length } });
  return { ...view, box, type };
}

describe('the edit box', () => {
  it('stands in for the bubble with the decoded content and the hint', () => {
    setUpActions();
    installServer();
    const { box, container } = mountEditing(`hi <@${ALICE}>`);
    expect(container.querySelector('.bubble')).toBeNull();
    expect(box.value).toBe('hi @Ally');
    expect(document.activeElement).toBe(box);
    expect(screen.getByText('Enter saves, Escape cancels.')).toBeTruthy();
  });

  it('closes without a request when the text is unchanged but for spaces', async () => {
    const world = setUpActions();
    const { box, type, container } = mountEditing('same text');
    type('  same text  ');
    fireEvent.keyDown(box, { key: 'Enter' });
    await flush();
    expect(world.calls).toEqual([]);
    expect(editingStore.getState().editingMessageId).toBeNull();
    expect(container.querySelector('.bubble')?.textContent).toBe('same text');
  });

  it('sends the trimmed text with mention tokens and stores the answer', async () => {
    const world = setUpActions((call) =>
      call.method === 'PATCH'
        ? json(200, {
            ...storedMessage('m-1'),
            content: (call.body as { content: string }).content,
            editedAt: '2024-01-02T00:00:00Z',
          })
        : undefined,
    );
    installServer();
    const { box, type } = mountEditing(`hi <@${ALICE}>`);
    type('hi @Ally again  ');
    fireEvent.keyDown(box, { key: 'Enter' });
    await flush();
    expect(world.calls.map((call) => [call.method, call.path, call.body])).toEqual([
      ['PATCH', `/channels/${CH}/messages/m-1`, { content: `hi <@${ALICE}> again` }],
    ]);
    expect(storedMessage('m-1')?.content).toBe(`hi <@${ALICE}> again`);
    expect(editingStore.getState().editingMessageId).toBeNull();
  });

  it('keeps the box open with the fallback text when the edit fails', async () => {
    setUpActions(() => json(500, {}));
    const { box, type } = mountEditing('before');
    type('after');
    fireEvent.keyDown(box, { key: 'Enter' });
    await flush();
    expect(toasts()).toEqual([{ type: 'error', message: 'The message could not be edited.' }]);
    expect(screen.getByRole('textbox')).toBe(box);
    expect(box.value).toBe('after');
    expect(storedMessage('m-1')?.content).toBe('before');
  });

  it('lets Shift+Enter through and Escape restores the stored content', async () => {
    const world = setUpActions();
    const { box, type, container } = mountEditing('before');
    type('after');
    fireEvent.keyDown(box, { key: 'Enter', shiftKey: true });
    expect(editingStore.getState().editingMessageId).toBe('m-1');
    fireEvent.keyDown(box, { key: 'Escape' });
    await flush();
    expect(world.calls).toEqual([]);
    expect(container.querySelector('.bubble')?.textContent).toBe('before');
    // Opened again, the box starts from what the message holds.
    act(() => startEditing('m-1'));
    expect((screen.getByRole('textbox') as HTMLTextAreaElement).value).toBe('before');
  });
});
