import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelMessageStore, conversationStore, notificationStore, serverStore } from '../stores';
import { CATCH_UP_MAX_PAGES } from './catchUp';
import { joinChannel, joinConversation, joinServer, restartSignalR } from './connection';
import {
  flush,
  jsonResponse,
  message,
  REST,
  server,
  setUpHarness,
  tearDownHarness,
  type Harness,
} from './testKit';

let h: Harness;
/** Answers of GET requests by path (query included) below the REST base. */
let routes: Map<string, () => Response>;
let requested: string[];

function minute(n: number): string {
  return `2024-05-01T10:${String(n).padStart(2, '0')}:00Z`;
}

/** Channel message `id` posted at minute `n`. */
function at(id: string, n: number) {
  return message(id, 'c1', { createdAt: minute(n) });
}

function page(messages: unknown[], hasMore: boolean) {
  const first = messages[0] as { id: string } | undefined;
  return () => jsonResponse({ messages, hasMore, oldestId: first?.id ?? null });
}

const ids = (list: { id: string }[] | undefined) => (list ?? []).map((m) => m.id).join(' ');

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  h = setUpHarness();
  serverStore.getState().setServers([server('s1')]);
  routes = new Map();
  requested = [];
  h.fetch.mockImplementation(async (url, init) => {
    const path = url.slice(REST.length);
    if ((init.method ?? 'GET') !== 'GET') return jsonResponse({});
    requested.push(path);
    const route = routes.get(path);
    return route ? route() : jsonResponse({ code: 'common.not_found' }, 404);
  });
});

afterEach(() => {
  tearDownHarness();
  vi.useRealTimers();
});

/** Connected with server s1 and channel c1 wanted, `held` in the channel's list. */
async function connectedWith(held: ReturnType<typeof at>[], hasMore = true) {
  channelMessageStore.getState().setMessages('c1', held, hasMore, held[0]?.id ?? null);
  void joinServer('s1');
  void joinChannel('c1');
  await flush();
  expect(h.hub().methodsSince()).toEqual(['JoinServer s1', 'JoinChannel c1']);
  // The first connect follows no outage: the views load what they show.
  expect(requested).toEqual([]);
  h.loadServerSnapshot.mockClear();
  requested.length = 0;
}

/** The catch-up chains several requests; let all of them finish. */
async function settle() {
  for (let round = 0; round < 10; round += 1) await flush();
}

async function outage() {
  h.hub().loseConnection();
  h.hub().reconnect();
  await settle();
}

describe('after the connection comes back', () => {
  it('merges the missed messages, reloads the joined servers and the notification centre', async () => {
    await connectedWith([at('m1', 1), at('m2', 2)]);
    routes.set(
      '/channels/c1/messages?limit=50',
      page([at('m2', 2), at('m3', 3), at('m4', 4)], true),
    );
    routes.set('/notifications', () =>
      jsonResponse([
        {
          id: 'n1',
          category: 'mention',
          title: 't',
          body: 'b',
          isRead: false,
          createdAt: minute(3),
        },
      ]),
    );
    routes.set('/notifications/channel-tag-counts', () => jsonResponse({ c2: 2 }));
    routes.set('/notifications/unread-count', () => jsonResponse({ unreadCount: 3 }));
    const hub = h.hub();
    const callsBefore = hub.calls.length;
    await outage();

    // Groups first, so that nothing sent after the read is lost in between.
    expect(hub.methodsSince(callsBefore)).toEqual(['JoinServer s1', 'JoinChannel c1']);
    expect(ids(channelMessageStore.getState().messages.c1)).toBe('m1 m2 m3 m4');
    // The older held messages keep their paging.
    expect(channelMessageStore.getState().oldestId.c1).toBe('m1');
    expect(h.loadServerSnapshot).toHaveBeenCalledWith('s1');
    const centre = notificationStore.getState();
    expect(centre.unreadCount).toBe(3);
    expect(centre.channelTagCounts).toEqual({ c2: 2 });
    expect(centre.notifications.map((n) => n.id)).toEqual(['n1']);
  });

  it('catches up after a restart too', async () => {
    await connectedWith([at('m1', 1)]);
    routes.set('/channels/c1/messages?limit=50', page([at('m1', 1), at('m2', 2)], false));
    await restartSignalR();
    await settle();
    expect(ids(channelMessageStore.getState().messages.c1)).toBe('m1 m2');
  });

  it('reads back page by page until the missed messages meet the held ones', async () => {
    await connectedWith([at('m1', 1), at('m2', 2)]);
    routes.set('/channels/c1/messages?limit=50', page([at('m5', 5), at('m6', 6)], true));
    routes.set(
      '/channels/c1/messages?limit=50&before=m5',
      page([at('m2', 2), at('m3', 3), at('m4', 4)], true),
    );
    await outage();
    expect(ids(channelMessageStore.getState().messages.c1)).toBe('m1 m2 m3 m4 m5 m6');
    expect(channelMessageStore.getState().hasMore.c1).toBe(true);
  });

  it('does not take messages the hub delivered after the loss for the end of the held history', async () => {
    await connectedWith([at('m1', 1), at('m2', 2)]);
    routes.set('/channels/c1/messages?limit=50', page([at('m4', 4), at('m5', 5)], true));
    routes.set('/channels/c1/messages?limit=50&before=m4', page([at('m2', 2), at('m3', 3)], true));
    const hub = h.hub();
    hub.loseConnection();
    hub.reconnect();
    // Delivered live on the new connection before the catch-up reads anything.
    hub.emit('NewMessage', at('m5', 5));
    await settle();
    expect(ids(channelMessageStore.getState().messages.c1)).toBe('m1 m2 m3 m4 m5');
  });

  it('replaces the held window with the newest pages when too much was missed', async () => {
    await connectedWith([at('m1', 1), at('m2', 2)]);
    // Every page is two messages older than the last and never reaches m2.
    let cursor: string | null = null;
    for (let n = 0; n < CATCH_UP_MAX_PAGES + 1; n += 1) {
      const first = 50 - 2 * n;
      const key: string = `/channels/c1/messages?limit=50${cursor ? `&before=${cursor}` : ''}`;
      routes.set(key, page([at(`x${first}`, first), at(`x${first + 1}`, first + 1)], true));
      cursor = `x${first}`;
    }
    await outage();

    const pagesRead = requested.filter((path) => path.startsWith('/channels/c1/messages'));
    expect(pagesRead).toHaveLength(CATCH_UP_MAX_PAGES);
    const held = channelMessageStore.getState();
    // No m1/m2 next to the newest ones as if nothing lay between them.
    expect(ids(held.messages.c1)).toBe('x44 x45 x46 x47 x48 x49 x50 x51');
    expect(held.hasMore.c1).toBe(true);
    expect(held.oldestId.c1).toBe('x44');
  });

  it('leaves the list alone when the messages cannot be read', async () => {
    const held = [at('m1', 1), at('m2', 2)];
    await connectedWith(held);
    routes.set('/channels/c1/messages?limit=50', () => jsonResponse({ code: 'x' }, 500));
    const before = channelMessageStore.getState().messages.c1;
    await outage();
    expect(channelMessageStore.getState().messages.c1).toBe(before);
  });

  it('catches up the open conversation as well', async () => {
    const conversationMessage = (id: string, n: number) => ({
      ...message(id, 'unused', { createdAt: minute(n) }),
      conversationId: 'k1',
    });
    conversationStore.getState().setMessages('k1', [conversationMessage('d1', 1)], false, 'd1');
    void joinConversation('k1');
    await settle();
    routes.set(
      '/conversations/k1/messages?limit=50',
      page([conversationMessage('d1', 1), conversationMessage('d2', 2)], false),
    );
    await outage();
    expect(ids(conversationStore.getState().messages.k1)).toBe('d1 d2');
    expect(requested).toContain('/conversations/k1');
  });
});
