// User search of the social panel. The text lives in the friends store; this
// module decides when to ask the service and which answer to keep: nothing
// below two characters, a 240 ms pause after the last change, and only the
// answer to the newest request.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { friendsApi } from '../../core/api/endpoints/friends';
import { friendsStore } from '../../core/stores';
import type { UserSearchResult } from '../../core/types';

export const SEARCH_MIN_CHARS = 2;
export const SEARCH_DELAY_MS = 240;

export interface UserSearchDeps {
  search: (query: string) => Promise<UserSearchResult[]>;
  store: typeof friendsStore;
}

export interface UserSearch {
  /** The text changed (or the panel showed): search again after the pause. */
  queryChanged: () => void;
  /** Searches the current text at once, after a request action. */
  runNow: () => Promise<void>;
  /** Drops the pending wait and any answer still to come. */
  cancel: () => void;
  /** The query whose answer the store holds, so a view can tell a stale list from a fresh one. */
  answered: StoreApi<{ query: string | null }>;
}

/** The text as searched: trimmed, or null when too short to search. */
export function searchableQuery(text: string): string | null {
  const query = text.trim();
  return Array.from(query).length >= SEARCH_MIN_CHARS ? query : null;
}

export function createUserSearch(deps: UserSearchDeps): UserSearch {
  let timer: ReturnType<typeof setTimeout> | null = null;
  // Every request and every change of text takes a new number; an answer is
  // kept only while its number is still the newest.
  let latest = 0;
  const answered = createStore<{ query: string | null }>()(() => ({ query: null }));

  const stopWaiting = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const cancel = () => {
    stopWaiting();
    latest += 1;
  };

  const run = async (query: string): Promise<void> => {
    const ticket = ++latest;
    const store = deps.store.getState();
    store.setSearchLoading(true);
    let results: UserSearchResult[];
    try {
      results = (await deps.search(query)) ?? [];
    } catch {
      results = [];
    }
    if (ticket !== latest) return;
    deps.store.getState().setSearchResults(results);
    deps.store.getState().setSearchLoading(false);
    answered.setState({ query });
  };

  /** Below the minimum: no request, no results, not loading. */
  const clear = () => {
    cancel();
    answered.setState({ query: null });
    const store = deps.store.getState();
    if (store.searchResults.length > 0) store.setSearchResults([]);
    if (store.searchLoading) store.setSearchLoading(false);
  };

  return {
    queryChanged: () => {
      const query = searchableQuery(deps.store.getState().searchQuery);
      if (query === null) {
        clear();
        return;
      }
      cancel();
      timer = setTimeout(() => {
        timer = null;
        void run(query);
      }, SEARCH_DELAY_MS);
    },
    runNow: async () => {
      const query = searchableQuery(deps.store.getState().searchQuery);
      if (query === null) {
        clear();
        return;
      }
      stopWaiting();
      await run(query);
    },
    cancel,
    answered,
  };
}

/** The search of the running application. */
export const userSearch = createUserSearch({ search: friendsApi.search, store: friendsStore });
