// A scripted friends service behind the real REST client, for the social
// panel's tests: the overview and search answers come from a mutable world,
// and every call is recorded.
import { render } from '@testing-library/react';
import { resetSessionEndState } from '../../core/api/client';
import {
  TEST_USER,
  installFakeFetch,
  json,
  makeToken,
  storeSession,
  type RecordedCall,
} from '../../core/api/testSupport';
import { resetTokenState } from '../../core/api/tokens';
import { authStore } from '../../core/session/authStore';
import { createShellNavigation } from '../../core/shell/navigation';
import { ShellNavigationContext } from '../../core/shell/regions';
import { resetShellServices, shellServices } from '../../core/shell/services';
import { emptyOverview, resetStores } from '../../core/shell/testKit';
import type {
  Friend,
  FriendRequest,
  FriendsOverview,
  RelationshipState,
  UserSearchResult,
} from '../../core/types';
import { friendActionStore } from './friendActions';
import { SocialPanel } from './SocialPanel';
import { userSearch } from './userSearch';

export const ME = TEST_USER.id;

export function friend(userId: string, extra: Partial<Friend> = {}): Friend {
  return {
    userId,
    username: userId,
    displayName: `${userId[0].toUpperCase()}${userId.slice(1)}`,
    avatarUrl: null,
    status: 'online',
    directConversationId: null,
    friendsSince: '2024-03-01T10:00:00Z',
    ...extra,
  };
}

function card(userId: string) {
  const { userId: id, username, displayName, avatarUrl, status } = friend(userId);
  return { userId: id, username, displayName, avatarUrl, status };
}

export function request(friendshipId: string, userId: string, createdAt: string): FriendRequest {
  return { friendshipId, user: card(userId), createdAt };
}

export function found(
  userId: string,
  relationshipState: RelationshipState,
  friendshipId: string | null = null,
): UserSearchResult {
  return { ...card(userId), relationshipState, friendshipId };
}

export interface FriendsWorld {
  overview: FriendsOverview;
  results: UserSearchResult[];
  /** Answers that replace the normal one, by "METHOD path". */
  answers: Record<string, () => Response | Promise<Response>>;
  /** Runs on every successful write, to let the world change as the service would. */
  onWrite: (call: RecordedCall) => void;
  calls: RecordedCall[];
  /** Calls as "METHOD path", writes only. */
  writes: () => string[];
  /** How many times a path was read. */
  reads: (path: string) => number;
}

export function setUpFriendsWorld(): FriendsWorld {
  localStorage.clear();
  resetTokenState();
  resetSessionEndState();
  resetStores();
  resetShellServices();
  userSearch.cancel();
  friendActionStore.setState({ busyKey: null });
  storeSession(makeToken(3600));
  authStore.setState({ isAuthenticated: true, user: TEST_USER });
  const world: FriendsWorld = {
    overview: emptyOverview(),
    results: [],
    answers: {},
    onWrite: () => undefined,
    calls: [],
    writes: () =>
      world.calls.filter((call) => call.method !== 'GET').map((c) => `${c.method} ${c.path}`),
    reads: (path) => world.calls.filter((c) => c.method === 'GET' && c.path === path).length,
  };
  const { calls } = installFakeFetch(async (call) => {
    const scripted = world.answers[`${call.method} ${call.path}`];
    if (scripted) return scripted();
    if (call.method === 'GET' && call.path === '/friends') return json(200, world.overview);
    if (call.method === 'GET' && call.path === '/friends/search') return json(200, world.results);
    if (call.method === 'GET') return json(200, []);
    world.onWrite(call);
    return new Response(null, { status: 204 });
  });
  world.calls = calls;
  return world;
}

export function renderPanel() {
  const navigation = createShellNavigation(shellServices);
  return render(
    <ShellNavigationContext.Provider value={navigation}>
      <SocialPanel />
    </ShellNavigationContext.Provider>,
  );
}
