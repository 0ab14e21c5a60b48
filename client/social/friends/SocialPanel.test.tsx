import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { json } from '../../core/api/testSupport';
import { shellPageStore } from '../../core/shell/pageStore';
import { member, server, summary, toastTexts } from '../../core/shell/testKit';
import { conversationStore, friendsStore, serverStore, workspaceStore } from '../../core/stores';
import type { RelationshipState } from '../../core/types';
import {
  ME,
  found,
  friend,
  renderPanel,
  request,
  setUpFriendsWorld,
  type FriendsWorld,
} from './testKit';

let world: FriendsWorld;

beforeEach(() => {
  world = setUpFriendsWorld();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Types into the search field and waits for the answer to show. */
async function search(text: string) {
  fireEvent.change(screen.getByRole('searchbox', { name: 'Search friends' }), {
    target: { value: text },
  });
  await waitFor(() => expect(world.reads('/friends/search')).toBeGreaterThan(0));
  await waitFor(() => expect(friendsStore.getState().searchLoading).toBe(false));
}

function resultCard(userId: string): HTMLElement {
  const card = document.querySelector<HTMLElement>(
    `.social-search-result[data-user-id="${userId}"]`,
  );
  if (!card) throw new Error(`no result card for ${userId}`);
  return card;
}

function buttonTexts(card: HTMLElement): string[] {
  return within(card)
    .queryAllByRole('button')
    .map((button) => button.textContent ?? '');
}

describe('the social panel', () => {
  test('shows its fixed sections and opens the group dialog', () => {
    renderPanel();
    expect(screen.getByText('Social hub')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Friends and groups' })).toBeTruthy();
    expect(screen.getByText('Personal data warning')).toBeTruthy();
    expect(screen.getByText('Community warning')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Add a friend or start a message' })).toBeTruthy();
    // No requests: neither list shows.
    expect(screen.queryByText('Incoming')).toBeNull();
    expect(screen.queryByText('Outgoing')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Create group' }));
    expect(shellPageStore.getState().groupDialogOpen).toBe(true);
  });

  test('a one-character query sends nothing and asks for more', async () => {
    renderPanel();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'a' } });
    expect(screen.getByText('Type at least 2 characters to start searching.')).toBeTruthy();
    await act(() => new Promise((resolve) => setTimeout(resolve, 400)));
    expect(world.reads('/friends/search')).toBe(0);
  });

  test('searches the trimmed text and says when nobody matched', async () => {
    renderPanel();
    await search('  zz ');
    expect(world.calls.find((call) => call.path === '/friends/search')?.query).toEqual({ q: 'zz' });
    expect(screen.getByText('No users matched this search.')).toBeTruthy();
  });

  test('says it is searching, not that nobody matched, until the answer is in', async () => {
    let release: (response: Response) => void = () => undefined;
    world.answers['GET /friends/search'] = () =>
      new Promise<Response>((resolve) => {
        release = resolve;
      });
    renderPanel();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'zz' } });
    expect(screen.getByText('Searching users...')).toBeTruthy();
    await waitFor(() => expect(world.reads('/friends/search')).toBe(1));
    expect(screen.queryByText('No users matched this search.')).toBeNull();
    await act(async () => release(json(200, [])));
    await screen.findByText('No users matched this search.');
  });

  test('a search kept in the store runs again when the panel shows', async () => {
    friendsStore.getState().setSearchQuery('bob');
    world.results = [found('bob', 'none')];
    renderPanel();
    await waitFor(() => expect(document.querySelector('.social-search-result')).not.toBeNull());
    expect((screen.getByRole('searchbox') as HTMLInputElement).value).toBe('bob');
  });

  test.each<[string, RelationshipState, string | null, boolean, string[]]>([
    ['a friend without a conversation', 'friends', null, false, ['Start message']],
    ['a friend with a conversation', 'friends', null, true, ['Open']],
    ['a blocked user', 'blocked', null, false, []],
    ['a stranger', 'none', null, false, ['Send request']],
    ['someone who rejected an earlier request', 'rejected', 'f-1', false, ['Send request']],
    ['someone who asked', 'incoming', 'f-1', false, ['Accept', 'Reject']],
    ['someone asked', 'outgoing', 'f-1', false, ['Withdraw']],
    ['an incoming state without a friendship', 'incoming', null, false, []],
  ])('result card for %s', async (_name, state, friendshipId, withDm, buttons) => {
    if (withDm) world.overview.friends = [friend('bob', { directConversationId: 'dm-1' })];
    if (state === 'friends' && !withDm) world.overview.friends = [friend('bob')];
    world.results = [found('bob', state, friendshipId)];
    renderPanel();
    await act(async () => {
      friendsStore.getState().applyOverview(world.overview);
    });
    await search('bob');
    const card = resultCard('bob');
    expect(buttonTexts(card)).toEqual(buttons);
    expect(within(card).getByText('@bob')).toBeTruthy();
    expect(within(card).getByText('Online')).toBeTruthy();
    expect(within(card).queryByText('Blocked') !== null).toBe(state === 'blocked');
  });

  test('a friend result opens the existing conversation', async () => {
    world.overview.friends = [friend('bob', { directConversationId: 'dm-1' })];
    friendsStore.getState().applyOverview(world.overview);
    world.results = [found('bob', 'friends')];
    renderPanel();
    await search('bob');
    fireEvent.click(within(resultCard('bob')).getByRole('button', { name: 'Open' }));
    expect(workspaceStore.getState()).toMatchObject({
      activeWorkspace: 'friends',
      selectedConversationId: 'dm-1',
    });
  });
});

describe('request actions', () => {
  const cases: {
    name: string;
    state: RelationshipState;
    button: string;
    write: string;
    body?: unknown;
    toast: string;
    fallback: string;
  }[] = [
    {
      name: 'send',
      state: 'none',
      button: 'Send request',
      write: 'POST /friends/requests',
      body: { targetUserId: 'bob' },
      toast: 'success: Friend request sent',
      fallback: 'The friend request could not be sent.',
    },
    {
      name: 'accept',
      state: 'incoming',
      button: 'Accept',
      write: 'POST /friends/requests/f-1/accept',
      toast: 'success: Friend request accepted',
      fallback: 'The friend request could not be accepted.',
    },
    {
      name: 'reject',
      state: 'incoming',
      button: 'Reject',
      write: 'POST /friends/requests/f-1/reject',
      toast: 'info: Friend request rejected',
      fallback: 'The friend request could not be rejected.',
    },
    {
      name: 'withdraw',
      state: 'outgoing',
      button: 'Withdraw',
      write: 'DELETE /friends/requests/f-1',
      toast: 'info: Sent friend request cancelled',
      fallback: 'The friend request could not be cancelled.',
    },
  ];

  test.each(cases)('$name: calls, refreshes, searches again, then reports', async (c) => {
    world.results = [found('bob', c.state, 'f-1')];
    renderPanel();
    await search('bob');
    const searchesBefore = world.reads('/friends/search');
    const overviewsBefore = world.reads('/friends');
    let toastsAtSearch: string[] | null = null;
    world.onWrite = () => {
      // The service now answers with the relationship that follows.
      world.results = [found('bob', 'none')];
    };
    world.answers['GET /friends/search'] = () => {
      toastsAtSearch = toastTexts();
      return json(200, world.results);
    };

    fireEvent.click(within(resultCard('bob')).getByRole('button', { name: c.button }));
    await waitFor(() => expect(toastTexts()).toEqual([c.toast]));

    const write = world.calls.find((call) => call.method !== 'GET');
    expect(world.writes()).toEqual([c.write]);
    if (c.body) expect(write?.body).toEqual(c.body);
    expect(world.reads('/friends')).toBe(overviewsBefore + 1);
    expect(world.reads('/friends/search')).toBe(searchesBefore + 1);
    // The toast comes after the search.
    expect(toastsAtSearch).toEqual([]);
    expect(buttonTexts(resultCard('bob'))).toEqual(['Send request']);
  });

  test.each(cases)('$name: a failure keeps the data and shows the fallback', async (c) => {
    world.results = [found('bob', c.state, 'f-1')];
    const [method, path] = c.write.split(' ');
    world.answers[`${method} ${path}`] = () => json(500, { message: 'boom' });
    renderPanel();
    await search('bob');
    const overviewsBefore = world.reads('/friends');

    fireEvent.click(within(resultCard('bob')).getByRole('button', { name: c.button }));
    await waitFor(() => expect(toastTexts()).toEqual([`error: ${c.fallback}`]));
    expect(world.reads('/friends')).toBe(overviewsBefore);
    expect(buttonTexts(resultCard('bob')).length).toBeGreaterThan(0);
    // The busy mark is cleared: the button can be used again.
    expect(within(resultCard('bob')).getByRole('button', { name: c.button })).toHaveProperty(
      'disabled',
      false,
    );
  });

  test('a failure with a code the tables know shows that text', async () => {
    world.results = [found('bob', 'none')];
    world.answers['POST /friends/requests'] = () =>
      json(429, { code: 'common.rate_limited', metadata: { retryAfterSeconds: 7 } });
    renderPanel();
    await search('bob');
    fireEvent.click(screen.getByRole('button', { name: 'Send request' }));
    await waitFor(() =>
      expect(toastTexts()).toEqual(['error: You are going too fast. Try again in 7 seconds.']),
    );
  });

  test('only the running button is busy, and no second action starts meanwhile', async () => {
    world.results = [found('bob', 'none'), found('cem', 'none')];
    let release: (response: Response) => void = () => undefined;
    world.answers['POST /friends/requests'] = () =>
      new Promise<Response>((resolve) => {
        release = resolve;
      });
    renderPanel();
    await search('bob');

    fireEvent.click(within(resultCard('bob')).getByRole('button', { name: 'Send request' }));
    const busy = await within(resultCard('bob')).findByRole('button', { name: 'Sending...' });
    expect(busy).toHaveProperty('disabled', true);
    const other = within(resultCard('cem')).getByRole('button', { name: 'Send request' });
    expect(other).toHaveProperty('disabled', false);
    fireEvent.click(other);
    expect(world.writes()).toEqual(['POST /friends/requests']);

    await act(async () => release(new Response(null, { status: 204 })));
    await waitFor(() => expect(toastTexts()).toEqual(['success: Friend request sent']));
  });

  test('accepting opens the conversation with the new friend', async () => {
    world.overview.incomingRequests = [request('f-1', 'bob', '2024-05-02T09:05:00Z')];
    world.onWrite = () => {
      world.overview = {
        ...world.overview,
        incomingRequests: [],
        friends: [friend('bob', { directConversationId: 'dm-7' })],
      };
    };
    friendsStore.getState().applyOverview(world.overview);
    renderPanel();
    const card = document.querySelector<HTMLElement>('.social-request-card.is-incoming');
    fireEvent.click(within(card as HTMLElement).getByRole('button', { name: 'Accept' }));
    await waitFor(() => expect(toastTexts()).toEqual(['success: Friend request accepted']));
    expect(workspaceStore.getState()).toMatchObject({
      activeWorkspace: 'friends',
      selectedConversationId: 'dm-7',
    });
    expect(screen.queryByText('Incoming')).toBeNull();
  });

  test('accepting selects the new friend as a contact when there is no conversation yet', async () => {
    world.results = [found('bob', 'incoming', 'f-1')];
    world.onWrite = () => {
      world.overview = { ...world.overview, friends: [friend('bob')] };
    };
    renderPanel();
    await search('bob');
    fireEvent.click(screen.getByRole('button', { name: 'Accept' }));
    await waitFor(() => expect(toastTexts()).toHaveLength(1));
    expect(workspaceStore.getState().selectedDirectContact).toMatchObject({
      userId: 'bob',
      isFriend: true,
    });
  });

  test('when the overview cannot be reloaded the panel shows no requests', async () => {
    world.overview.incomingRequests = [
      request('f-1', 'bob', '2024-05-02T09:05:00Z'),
      request('f-2', 'cem', '2024-05-02T09:05:00Z'),
    ];
    friendsStore.getState().applyOverview(world.overview);
    world.answers['GET /friends'] = () => json(500, {});
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    renderPanel();
    expect(screen.getByText('2 pending requests')).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Reject' })[0]);
    await waitFor(() => expect(toastTexts()).toEqual(['info: Friend request rejected']));
    expect(screen.queryByText('2 pending requests')).toBeNull();
    expect(friendsStore.getState().overviewLoaded).toBe(true);
  });
});

describe('pending requests', () => {
  test('incoming and outgoing cards with their line and actions', () => {
    world.overview.incomingRequests = [request('f-1', 'bob', '2024-05-02T09:05:00Z')];
    world.overview.outgoingRequests = [
      request('f-2', 'cem', '2024-05-03T18:30:00Z'),
      request('f-3', 'dan', '2024-05-03T18:30:00Z'),
    ];
    world.overview.outgoingRequests[0].user.status = 'dnd';
    friendsStore.getState().applyOverview(world.overview);
    renderPanel();

    expect(screen.getByText('1 pending requests')).toBeTruthy();
    expect(screen.getByText('2 sent requests')).toBeTruthy();
    const incoming = document.querySelector<HTMLElement>(
      '.social-request-card.is-incoming[data-friendship-id="f-1"]',
    ) as HTMLElement;
    expect(buttonTexts(incoming)).toEqual(['Accept', 'Reject']);
    const line = incoming.querySelector('.social-card-meta')?.textContent ?? '';
    const when = new Date('2024-05-02T09:05:00Z').toLocaleString('en-US', {
      day: 'numeric',
      month: 'short',
      hour: '2-digit',
      minute: '2-digit',
    });
    expect(line).toBe(`Online / ${when}`);

    const outgoing = document.querySelector<HTMLElement>(
      '.social-request-card.is-outgoing[data-friendship-id="f-2"]',
    ) as HTMLElement;
    expect(buttonTexts(outgoing)).toEqual(['Withdraw']);
    expect(within(outgoing).getByText('Pending')).toBeTruthy();
    expect(outgoing.querySelector('.social-card-meta')?.textContent).toMatch(/^Do not disturb \/ /);
  });
});

describe('the selected person', () => {
  function selectDirectConversationWith(userId: string) {
    conversationStore.getState().setConversationSummaries([
      summary('dm-1', {
        members: [
          { userId: ME, username: 'me', displayName: 'Me', status: 'online', isOwner: false },
          { userId, username: userId, displayName: 'Bobby', status: 'idle', isOwner: false },
        ],
      }),
    ]);
    workspaceStore.getState().setSelectedConversationId('dm-1');
  }

  function withServers() {
    serverStore
      .getState()
      .setServers([
        server('s1', { name: 'Zeta Lab', memberCount: 12 }),
        server('s2', { name: 'alpha Hub', memberCount: 3 }),
        server('s3', { name: 'Unloaded', memberCount: 9 }),
      ]);
    serverStore.getState().setMembers('s1', [member('bob'), member(ME)]);
    serverStore.getState().setMembers('s2', [member('bob')]);
  }

  test('a friend: shared servers by name and the remove button', async () => {
    withServers();
    world.overview.friends = [friend('bob')];
    friendsStore.getState().applyOverview(world.overview);
    selectDirectConversationWith('bob');
    renderPanel();

    const section = document.querySelector<HTMLElement>('.social-selected') as HTMLElement;
    expect(within(section).getByText('Selected person')).toBeTruthy();
    const servers = Array.from(section.querySelectorAll('.social-shared-server')).map(
      (row) => row.textContent,
    );
    expect(servers).toEqual(['Aalpha Hub3 people', 'ZZeta Lab12 people']);

    world.onWrite = () => {
      world.overview = { ...world.overview, friends: [] };
    };
    const searchesBefore = world.reads('/friends/search');
    fireEvent.click(within(section).getByRole('button', { name: 'Remove friend' }));
    await waitFor(() => expect(toastTexts()).toEqual(['info: Friend removed']));
    expect(world.writes()).toEqual(['DELETE /friends/bob']);
    expect(world.reads('/friends/search')).toBe(searchesBefore);
    // No longer a friend: no remove button, still the person in focus.
    expect(within(section).queryByRole('button')).toBeNull();
  });

  test.each([
    ['a friend', true, 'You do not currently have a shared server with this friend.'],
    ['another user', false, 'You do not currently share a server with this user.'],
  ])('%s with no shared server', (_name, isFriend, note) => {
    if (isFriend)
      friendsStore.getState().applyOverview({ ...world.overview, friends: [friend('bob')] });
    selectDirectConversationWith('bob');
    renderPanel();
    const section = document.querySelector<HTMLElement>('.social-selected') as HTMLElement;
    expect(within(section).getByText(note)).toBeTruthy();
    expect(within(section).queryByRole('button', { name: 'Remove friend' }) !== null).toBe(
      isFriend,
    );
  });

  test('a removal that fails keeps the friend and shows the fallback', async () => {
    world.overview.friends = [friend('bob')];
    friendsStore.getState().applyOverview(world.overview);
    workspaceStore.getState().setSelectedFriendId('bob');
    world.answers['DELETE /friends/bob'] = () => json(500, {});
    renderPanel();
    fireEvent.click(screen.getByRole('button', { name: 'Remove friend' }));
    await waitFor(() => expect(toastTexts()).toEqual(['error: The friend could not be removed.']));
    expect(screen.getByRole('button', { name: 'Remove friend' })).toHaveProperty('disabled', false);
  });

  test('nobody in focus: no section', () => {
    renderPanel();
    expect(document.querySelector('.social-selected')).toBeNull();
  });
});
