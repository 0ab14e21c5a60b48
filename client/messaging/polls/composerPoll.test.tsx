// The poll tool as the composer offers it: "Create poll" in the add menu,
// which files in the queue turn off.
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelMessageStore } from '../../core/stores';
import { installServer, SERVER } from '../content/testFixtures';
import { Composer } from '../composer/Composer';
import { useAttachmentQueue } from '../composer/useAttachmentQueue';
import { resetChatExtensions } from '../timeline/chatExtensions';
import { registerPolls } from './register';

vi.mock('../../core/realtime', () => ({ sendTyping: vi.fn(async () => undefined) }));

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

const openMenu = () => fireEvent.click(screen.getByRole('button', { name: 'Add to message' }));
const createPoll = () => screen.getByRole('menuitem', { name: 'Create poll' }) as HTMLButtonElement;

beforeEach(() => {
  installServer();
  channelMessageStore.getState().reset();
  resetChatExtensions();
  registerPolls();
});
afterEach(() => {
  cleanup();
  resetChatExtensions();
});

describe('Create poll in the composer', () => {
  it('opens the poll dialog from the add menu and closes it with cancel', async () => {
    mountComposer();
    openMenu();
    fireEvent.click(createPoll());
    // The poll composer loads on first use.
    expect(await screen.findByRole('dialog', { name: 'Create a new poll' })).toBeTruthy();
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog', { name: 'Create a new poll' })).toBeNull();
  });

  it('is turned off while files are queued', () => {
    const view = mountComposer();
    act(() => view.queue().addFiles([new File(['a'], 'a.txt')]));
    view.rerender();
    openMenu();
    expect(createPoll().disabled).toBe(true);
    fireEvent.click(createPoll());
    expect(screen.queryByRole('dialog', { name: 'Create a new poll' })).toBeNull();
  });
});
