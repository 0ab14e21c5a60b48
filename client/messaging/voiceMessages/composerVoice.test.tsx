// The recorder as the composer holds it: turned off by a full queue, and a
// finished recording joins the queue to be sent with the send button.
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelMessageStore } from '../../core/stores';
import { installServer, SERVER } from '../content/testFixtures';
import { Composer } from '../composer/Composer';
import { useAttachmentQueue } from '../composer/useAttachmentQueue';
import { resetChatExtensions } from '../timeline/chatExtensions';
import { registerVoiceMessages } from './register';

vi.mock('../../core/realtime', () => ({ sendTyping: vi.fn(async () => undefined) }));

class OneChunkRecorder extends EventTarget {
  static isTypeSupported = (type: string) => type === 'audio/webm';
  state = 'inactive';
  start() {
    this.state = 'recording';
  }
  stop() {
    this.state = 'inactive';
    this.dispatchEvent(Object.assign(new Event('dataavailable'), { data: new Blob(['opus']) }));
    this.dispatchEvent(new Event('stop'));
  }
}

function mountComposer() {
  const queueHook = renderHook(() => useAttachmentQueue());
  const Harness = () => (
    <Composer
      channelId="ch-1"
      channelName="general"
      serverId={SERVER}
      queue={queueHook.result.current}
    />
  );
  const view = render(<Harness />);
  return {
    ...view,
    queue: () => queueHook.result.current,
    rerender: () => view.rerender(<Harness />),
  };
}

const record = () =>
  screen.getByRole('button', { name: 'Record voice message' }) as HTMLButtonElement;

beforeEach(() => {
  installServer();
  channelMessageStore.getState().reset();
  resetChatExtensions();
  registerVoiceMessages();
  vi.stubGlobal('MediaRecorder', OneChunkRecorder);
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: async () => ({ getTracks: () => [{ stop: () => undefined }] }) },
  });
});
afterEach(() => {
  cleanup();
  resetChatExtensions();
  vi.unstubAllGlobals();
});

describe('voice messages in the composer', () => {
  it('queues a finished recording as an audio file', async () => {
    const view = mountComposer();
    await act(async () => fireEvent.click(record()));
    fireEvent.click(screen.getByRole('button', { name: 'Stop recording' }));
    view.rerender();
    const items = view.queue().items;
    expect(items.map((item) => [item.file.type, item.status])).toEqual([['audio/webm', 'pending']]);
    expect(items[0].file.name).toMatch(/^voice-\d+\.webm$/);
    expect(
      (screen.getByRole('button', { name: 'Send message' }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });

  it('is turned off while the queue is full', () => {
    const view = mountComposer();
    act(() => view.queue().addFiles([1, 2, 3, 4, 5].map((n) => new File(['x'], `f${n}.txt`))));
    view.rerender();
    expect(record().disabled).toBe(true);
  });
});
