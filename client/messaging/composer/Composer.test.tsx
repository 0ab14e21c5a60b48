import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelMessageStore, realtimeStatusStore, toastStore } from '../../core/stores';
import { t } from '../../core/i18n';
import { installServer, message, SERVER } from '../content/testFixtures';
import { Composer } from './Composer';
import { replyBarPreview } from './replyPreview';
import type { ComposerServices } from './sendFlow';
import { TypingIndicator } from './TypingIndicator';
import { useAttachmentQueue, type AttachmentQueue } from './useAttachmentQueue';

const sendTyping = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('../../core/realtime', () => ({ sendTyping }));

const CH = 'ch-1';

function fakeServices(): ComposerServices {
  return {
    createUploadSession: vi.fn(async (_c, info) => ({
      uploadUrl: 'https://s.example',
      fields: {},
      objectKey: `k/${info.fileName}`,
      publicUrl: `https://cdn.example/${info.fileName}`,
    })),
    upload: vi.fn(async () => undefined),
    send: vi.fn(async () => ({})),
    executeCommand: vi.fn(async () => undefined),
  };
}

function mount(services = fakeServices()) {
  const queueHook = renderHook(() => useAttachmentQueue());
  const queue = () => queueHook.result.current;
  const Harness = () => {
    const held: AttachmentQueue = queue();
    return (
      <Composer
        channelId={CH}
        channelName="general"
        serverId={SERVER}
        queue={held}
        services={services}
      />
    );
  };
  const view = render(<Harness />);
  const box = screen.getByPlaceholderText('Send a message to #general') as HTMLTextAreaElement;
  const type = (value: string) =>
    fireEvent.change(box, { target: { value, selectionStart: value.length } });
  return { ...view, box, type, queue, services, rerender: () => view.rerender(<Harness />) };
}

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 20));
  });

beforeEach(() => {
  installServer();
  channelMessageStore.getState().reset();
  realtimeStatusStore.getState().reset();
  toastStore.setState({ toasts: [] });
  sendTyping.mockClear();
});
afterEach(cleanup);

describe('Composer', () => {
  it('tells the hub once for ten characters typed quickly', () => {
    const { type } = mount();
    let text = '';
    for (let i = 0; i < 10; i += 1) {
      text += 'x';
      type(text);
    }
    expect(sendTyping).toHaveBeenCalledTimes(1);
    expect(sendTyping).toHaveBeenCalledWith(CH);
  });

  it('sends queued files with empty content and clears the queue', async () => {
    const view = mount();
    act(() =>
      view
        .queue()
        .addFiles([new File(['a'], 'a.txt'), new File(['b'], 'b.png', { type: 'image/png' })]),
    );
    view.rerender();
    expect(screen.getByRole('list', { name: 'Attachments' }).textContent).toContain('a.txt');
    const send = screen.getByRole('button', { name: 'Send message' });
    expect((send as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(send);
    await flush();
    view.rerender();
    expect(view.services.send).toHaveBeenCalledWith(CH, {
      content: '',
      replyToMessageId: null,
      attachments: [
        { objectKey: 'k/a.txt', fileName: 'a.txt' },
        { objectKey: 'k/b.png', fileName: 'b.png' },
      ],
    });
    expect(view.queue().items).toHaveLength(0);
  });

  it('puts the text back and shows the failure when the send fails', async () => {
    const services = fakeServices();
    services.send = vi.fn(async () => Promise.reject(new Error('boom')));
    const view = mount(services);
    view.type('hello there');
    fireEvent.keyDown(view.box, { key: 'Enter' });
    await flush();
    expect(view.box.value).toBe('hello there');
    expect(toastStore.getState().toasts.map((toast) => toast.message)).toEqual([
      'The message could not be sent',
    ]);
  });

  it('clears the reply target after a successful send and shows the reply bar before', async () => {
    const target = message({ id: 'r1', authorDisplayName: 'Bob', content: 'a   b\n c' });
    channelMessageStore.getState().setReplyTarget(CH, target);
    const view = mount();
    expect(screen.getByText('Replying')).toBeTruthy();
    expect(screen.getByText('a b c')).toBeTruthy();
    view.type('ok');
    fireEvent.keyDown(view.box, { key: 'Enter' });
    await flush();
    expect(vi.mocked(view.services.send).mock.calls[0][1]).toMatchObject({
      replyToMessageId: 'r1',
    });
    expect(channelMessageStore.getState().replyTargets[CH]).toBeNull();
  });

  it('takes files from a paste and inserts an emoji at the caret', () => {
    const view = mount();
    const pasted = new File(['p'], 'pasted.png', { type: 'image/png' });
    fireEvent.paste(view.box, { clipboardData: { files: [pasted] } });
    expect(view.queue().items.map((item) => item.file.name)).toEqual(['pasted.png']);

    view.type('ab');
    fireEvent.click(screen.getByRole('button', { name: 'Emoji' }));
    fireEvent.click(screen.getByRole('button', { name: '\u{1F525}' }));
    expect(view.box.value).toBe('ab\u{1F525}');
  });

  it('closes the emoji grid on a second press of its button, as on a press outside', () => {
    mount();
    const button = screen.getByRole('button', { name: 'Emoji' });
    const press = (target: Element) => {
      fireEvent.mouseDown(target);
      fireEvent.click(target);
    };
    press(button);
    expect(screen.queryByRole('button', { name: '\u{1F525}' })).not.toBeNull();
    press(button);
    expect(screen.queryByRole('button', { name: '\u{1F525}' })).toBeNull();
    press(button);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('button', { name: '\u{1F525}' })).toBeNull();
  });

  it('shows the info toast for GIFs without a provider', () => {
    mount();
    fireEvent.click(screen.getByRole('button', { name: 'Add GIF' }));
    expect(toastStore.getState().toasts.map((toast) => [toast.type, toast.message])).toEqual([
      ['info', 'GIF picker coming soon.'],
    ]);
  });
});

describe('reply bar preview', () => {
  const labelOf = () => 'Ally';
  it.each([
    [{ content: 'x', isDeleted: true, attachments: [] }, 'Deleted message'],
    [{ content: '', isDeleted: false, attachments: [{ fileName: 'one.pdf' }] }, 'one.pdf'],
    [
      { content: ' ', isDeleted: false, attachments: [{ fileName: 'a' }, { fileName: 'b' }] },
      '2 files',
    ],
    [
      { content: 'hi <@11111111-1111-1111-1111-111111111111>', isDeleted: false, attachments: [] },
      'hi @Ally',
    ],
    [{ content: 'y'.repeat(100), isDeleted: false, attachments: [] }, 'y'.repeat(80)],
  ])('%j → %s', (target, expected) => {
    expect(replyBarPreview(target as never, labelOf, t)).toBe(expected);
  });
});

describe('TypingIndicator', () => {
  const entry = (userId: string, displayName: string) => ({
    channelId: CH,
    userId,
    username: userId,
    displayName,
  });
  it('names one or two typers and counts more, latest typer last', () => {
    const { container } = render(<TypingIndicator channelId={CH} />);
    expect(container.textContent).toBe('');
    act(() => realtimeStatusStore.getState().setTyping(CH, entry('a', 'Ann')));
    expect(container.textContent).toBe('Ann is typing...');
    act(() => realtimeStatusStore.getState().setTyping(CH, entry('b', 'Ben')));
    act(() => realtimeStatusStore.getState().setTyping(CH, entry('a', 'Ann')));
    expect(container.textContent).toBe('Ben and Ann are typing...');
    act(() => realtimeStatusStore.getState().setTyping(CH, entry('c', 'Cem')));
    expect(container.textContent).toBe('3 people are typing...');
  });
});
