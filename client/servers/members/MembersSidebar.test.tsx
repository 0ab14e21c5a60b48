import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serverStore } from '../../core/stores';
import { member } from '../../core/stores/testFixtures';
import { resetStores } from '../../core/shell/testKit';
import { MembersSidebar } from './MembersSidebar';

const SERVER = 's1';

function people(count: number, from = 0) {
  return Array.from({ length: count }, (_, i) =>
    member(`u${from + i}`, { displayName: `Person ${from + i}` }),
  );
}

describe('member list', () => {
  beforeEach(() => resetStores());
  afterEach(() => cleanup());

  it('renders everything held before it asks for the next page, once', () => {
    serverStore
      .getState()
      .setMemberDirectoryPage(SERVER, { members: people(300), nextCursor: 'c1' });
    const onLoadMore = vi.fn();
    render(<MembersSidebar serverId={SERVER} onLoadMore={onLoadMore} />);
    // With nothing on screen the list keeps growing to fill it: 120, 200, 280, 300, then a page.
    expect(onLoadMore).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Load more people' })).toBeTruthy();
    // The group title leaves out its count while the directory is incomplete.
    expect(document.querySelector('.member-group-title')?.textContent).toBe('Online');
  });

  it('counts a group once the directory is complete and keeps the DOM to the visible rows', () => {
    serverStore.getState().setMemberDirectoryPage(SERVER, {
      members: [...people(2000), member('gone', { status: 'offline' })],
      nextCursor: null,
    });
    const onLoadMore = vi.fn();
    render(<MembersSidebar serverId={SERVER} onLoadMore={onLoadMore} />);
    expect(onLoadMore).not.toHaveBeenCalled();
    expect(document.querySelector('.member-group-title')?.textContent).toBe('Online — 2,000');
    expect(document.querySelectorAll('.member-row').length).toBeLessThan(40);
    act(() => serverStore.getState().setMemberDirectoryLoading(SERVER, true));
    expect(document.querySelector('.member-group-title')?.textContent).toBe('Online');
  });

  it('shows the standing-by panel without members', () => {
    render(<MembersSidebar serverId={SERVER} onLoadMore={() => undefined} />);
    expect(screen.getByText('Standing by')).toBeTruthy();
  });
});
