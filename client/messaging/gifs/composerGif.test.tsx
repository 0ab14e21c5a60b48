// The GIF tool as the composer holds it: toggling the popover, and a picked
// GIF's send counted as a send in progress.
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelMessageStore, toastStore } from '../../core/stores';
import { installServer, SERVER } from '../content/testFixtures';
import { Composer } from '../composer/Composer';
import { useAttachmentQueue } from '../composer/useAttachmentQueue';
import {
  chatExtensions,
  configureChatExtensions,
  resetChatExtensions,
} from '../timeline/chatExtensions';
import type { GifProvider } from './gifProvider';
import { registerGifPicker } from './register';
import { GifPicker } from './GifPicker';

vi.mock('../../core/realtime', () => ({ sendTyping: vi.fn(async () => undefined) }));

const CH = 'ch-1';
const gif = {
  id: 'g1',
  title: 'wave',
  previewUrl: 'https://media.example/g1-s.gif',
  fullUrl: 'https://media.example/g1.gif',
};

function mountComposer() {
  const queueHook = renderHook(() => useAttachmentQueue());
  const Harness = () => (
    <Composer
      channelId={CH}
      channelName="general"
      serverId={SERVER}
      queue={queueHook.result.current}
    />
  );
  return render(<Harness />);
}

const gifButton = () => screen.getByRole('button', { name: 'Add GIF' }) as HTMLButtonElement;
const press = (element: Element) => {
  fireEvent.mouseDown(element);
  fireEvent.click(element);
};

beforeEach(() => {
  installServer();
  channelMessageStore.getState().reset();
  toastStore.setState({ toasts: [] });
  resetChatExtensions();
});
afterEach(() => {
  cleanup();
  resetChatExtensions();
});

describe('the composer with a GIF provider', () => {
  it('installs the picker only when the build has a provider key', () => {
    registerGifPicker('');
    expect(chatExtensions().GifPicker).toBeUndefined();
    registerGifPicker('some-key');
    expect(chatExtensions().GifPicker).toBeDefined();
  });

  it('toggles the popover with the button and counts the picked GIF as a send', async () => {
    let finishSend!: () => void;
    const send = vi.fn(
      () =>
        new Promise<void>((resolve) => {
          finishSend = resolve;
        }),
    );
    const provider: GifProvider = {
      trending: async () => ({ results: [gif], page: 1, hasNext: false }),
      search: async () => ({ results: [], page: 1, hasNext: false }),
    };
    configureChatExtensions({
      GifPicker: (props) => <GifPicker {...props} provider={provider} send={send} />,
    });
    mountComposer();

    press(gifButton());
    expect(screen.getByRole('dialog', { name: 'Pick a GIF' })).toBeTruthy();
    press(gifButton());
    expect(screen.queryByRole('dialog', { name: 'Pick a GIF' })).toBeNull();
    expect(toastStore.getState().toasts).toEqual([]);

    press(gifButton());
    const picture = await screen.findByRole('button', { name: 'wave' });
    await act(async () => fireEvent.click(picture));
    expect(screen.queryByRole('dialog', { name: 'Pick a GIF' })).toBeNull();
    expect(send).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Sending message' })).toBeTruthy();
    expect(gifButton().disabled).toBe(true);

    await act(async () => finishSend());
    expect(screen.getByRole('button', { name: 'Send message' })).toBeTruthy();
    expect(gifButton().disabled).toBe(false);
  });
});
