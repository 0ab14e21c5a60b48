import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { json } from '../../core/api/testSupport';
import { channelMessageStore } from '../../core/stores';
import { message } from '../content/testFixtures';
import { PinsPanel } from './PinsPanel';
import { CH, setUpActions, SRV } from './testKit';

afterEach(cleanup);

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 10));
  });

const first = message({
  id: 'p-1',
  channelId: CH,
  authorDisplayName: 'Ada',
  content: 'first pinned',
  pinnedAt: '2024-03-05T14:07:00Z',
});
const second = message({
  id: 'p-2',
  channelId: CH,
  authorDisplayName: 'Bo',
  content: '',
  attachments: [
    {
      id: 'f',
      fileName: 'f.txt',
      url: 'https://files.example/f',
      contentType: 'text/plain',
      sizeBytes: 1,
      isImage: false,
    },
  ],
});

function entries(): string[] {
  return Array.from(document.querySelectorAll('.pins-panel-entry')).map(
    (entry) =>
      `${entry.querySelector('.pins-panel-author')?.textContent} | ${entry.querySelector('.pins-panel-summary')?.textContent}`,
  );
}

describe('the pins panel', () => {
  it.each([
    ['a bare list', [first, second], 2],
    ['an object with messages', { messages: [first, second] }, 2],
    ['an object with items', { items: [first] }, 1],
    ['anything else', { pins: [first] }, 0],
  ])('reads %s', async (_shape, answer, count) => {
    setUpActions((call) => (call.path === `/channels/${CH}/pins` ? json(200, answer) : undefined));
    render(
      <PinsPanel channelId={CH} serverId={SRV} open onClose={() => undefined} refreshKey={0} />,
    );
    expect(screen.getByText('Loading pinned messages...')).toBeTruthy();
    await flush();
    expect(entries()).toEqual(['Ada | first pinned', 'Bo | 1 attachment message'].slice(0, count));
    expect(screen.getByText(`${count} pinned messages`)).toBeTruthy();
    if (count === 0) {
      expect(screen.getByText('There are no pinned messages in this channel yet.')).toBeTruthy();
    }
  });

  it('jumps to a clicked entry and closes', async () => {
    setUpActions(() => json(200, [first]));
    const onClose = vi.fn();
    render(<PinsPanel channelId={CH} serverId={SRV} open onClose={onClose} refreshKey={0} />);
    await flush();
    fireEvent.click(screen.getByText('first pinned'));
    expect(channelMessageStore.getState().pendingJumpTarget).toEqual({
      serverId: SRV,
      channelId: CH,
      messageId: 'p-1',
      source: 'reply',
    });
    expect(onClose).toHaveBeenCalled();
  });

  it('loads on opening and again when pins change while open, never while closed', async () => {
    const world = setUpActions(() => json(200, []));
    const panel = (open: boolean, refreshKey: number) => (
      <PinsPanel
        channelId={CH}
        serverId={SRV}
        open={open}
        onClose={() => undefined}
        refreshKey={refreshKey}
      />
    );
    const view = render(panel(false, 0));
    await flush();
    expect(world.calls).toHaveLength(0);
    view.rerender(panel(true, 0));
    await flush();
    view.rerender(panel(true, 1));
    await flush();
    expect(world.calls.map((call) => call.path)).toEqual([
      `/channels/${CH}/pins`,
      `/channels/${CH}/pins`,
    ]);
  });

  it('shows the error title and the fallback text when loading fails', async () => {
    setUpActions(() => json(500, {}));
    render(
      <PinsPanel channelId={CH} serverId={SRV} open onClose={() => undefined} refreshKey={0} />,
    );
    await flush();
    expect(screen.getByText('Pins could not be opened')).toBeTruthy();
    expect(screen.getByText('Pinned messages could not be loaded.')).toBeTruthy();
  });
});
