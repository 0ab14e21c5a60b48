import { createStore } from 'zustand/vanilla';
import type {
  Friend,
  FriendRequest,
  FriendsOverview,
  UserCard,
  UserProfilePatch,
  UserSearchResult,
} from '../types';
import { bindHook } from './bindHook';
import { definedFields, mapList, presentFields } from './maps';

export interface FriendsStoreState {
  friends: Friend[];
  incomingRequests: FriendRequest[];
  outgoingRequests: FriendRequest[];
  blockedUsers: UserCard[];
  blockedByUsers: UserCard[];
  overviewLoaded: boolean;
  overviewLoading: boolean;
  searchQuery: string;
  searchResults: UserSearchResult[];
  searchLoading: boolean;
}

export interface FriendsStoreActions {
  applyOverview: (overview: FriendsOverview) => void;
  setOverviewLoading: (value: boolean) => void;
  updateFriendStatus: (userId: string, status: string) => void;
  updateUserProfile: (userId: string, partial: UserProfilePatch) => void;
  removeFriend: (userId: string) => void;
  setSearchQuery: (query: string) => void;
  setSearchResults: (results: UserSearchResult[]) => void;
  setSearchLoading: (value: boolean) => void;
  clearSearch: () => void;
  reset: () => void;
}

export type FriendsStore = FriendsStoreState & FriendsStoreActions;

export function initialFriendsState(): FriendsStoreState {
  return {
    friends: [],
    incomingRequests: [],
    outgoingRequests: [],
    blockedUsers: [],
    blockedByUsers: [],
    overviewLoaded: false,
    overviewLoading: false,
    searchQuery: '',
    searchResults: [],
    searchLoading: false,
  };
}

function patchCards<T extends UserCard>(list: T[], userId: string, patch: Partial<UserCard>): T[] {
  return mapList(list, (card) => (card.userId === userId ? { ...card, ...patch } : card));
}

function patchRequests(list: FriendRequest[], userId: string, patch: Partial<UserCard>) {
  return mapList(list, (request) =>
    request.user?.userId === userId ? { ...request, user: { ...request.user, ...patch } } : request,
  );
}

export function createFriendsStore() {
  return createStore<FriendsStore>()((set) => ({
    ...initialFriendsState(),
    applyOverview: (overview) =>
      set({
        // An absent list counts as empty.
        friends: overview.friends ?? [],
        incomingRequests: overview.incomingRequests ?? [],
        outgoingRequests: overview.outgoingRequests ?? [],
        blockedUsers: overview.blockedUsers ?? [],
        blockedByUsers: overview.blockedByUsers ?? [],
        overviewLoaded: true,
        overviewLoading: false,
      }),
    setOverviewLoading: (overviewLoading) => set({ overviewLoading }),
    updateFriendStatus: (userId, status) =>
      set((state) => ({
        friends: mapList(state.friends, (friend) =>
          friend.userId === userId ? { ...friend, status } : friend,
        ),
      })),
    updateUserProfile: (userId, partial) =>
      set((state) => {
        // Friends take the change as given (a null avatar clears it); the
        // other lists only take values that are present.
        const merged = definedFields(partial);
        const present = presentFields(partial);
        return {
          friends: patchCards(state.friends, userId, merged),
          incomingRequests: patchRequests(state.incomingRequests, userId, present),
          outgoingRequests: patchRequests(state.outgoingRequests, userId, present),
          blockedUsers: patchCards(state.blockedUsers, userId, present),
          blockedByUsers: patchCards(state.blockedByUsers, userId, present),
          searchResults: patchCards(state.searchResults, userId, present),
        };
      }),
    removeFriend: (userId) =>
      set((state) => ({ friends: state.friends.filter((friend) => friend.userId !== userId) })),
    setSearchQuery: (searchQuery) => set({ searchQuery }),
    setSearchResults: (searchResults) => set({ searchResults }),
    setSearchLoading: (searchLoading) => set({ searchLoading }),
    clearSearch: () => set({ searchQuery: '', searchResults: [], searchLoading: false }),
    reset: () => set(initialFriendsState()),
  }));
}

export const friendsStore = createFriendsStore();
export const useFriendsStore = bindHook(friendsStore);
