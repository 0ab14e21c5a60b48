// One search panel's store: it holds the state of searchState.ts and makes
// the requests its inputs call for.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { getApiErrorText } from '../../core/api';
import type { MessageSearchOptions } from '../../core/api';
import { t } from '../../core/i18n';
import { readSearchAnswer } from './searchAnswer';
import {
  canLoadMore,
  initialSearchState,
  searchableQuery,
  withFirstPage,
  withFirstPageFailure,
  withInputs,
  withLoadingMore,
  withMorePage,
  withMorePageFailure,
  type SearchInputs,
  type SearchState,
} from './searchState';

/** The search call: `messageApi.search` or a stand-in. */
export type SearchCall = (channelId: string, options: MessageSearchOptions) => Promise<unknown>;

export interface SearchActions {
  /** Takes the panel's inputs; a change asks for the first page at once. */
  setInputs: (inputs: SearchInputs) => void;
  /** Asks for the next page unless one is on its way or none is left. */
  loadMore: () => void;
}

export type SearchStore = StoreApi<SearchState & SearchActions>;

function options(state: SearchState, query: string, cursor?: string): MessageSearchOptions {
  return {
    q: query,
    ...(state.authorId ? { authorId: state.authorId } : {}),
    ...(cursor ? { beforeMessageId: cursor } : {}),
  };
}

export function createSearchStore(search: SearchCall): SearchStore {
  return createStore<SearchState & SearchActions>()((set, get) => ({
    ...initialSearchState(),
    setInputs: (inputs) => {
      const before = get();
      const next = withInputs(before, inputs);
      if (next === before) return;
      set(next);
      const query = searchableQuery(next.query);
      if (query === null) return;
      const { generation } = next;
      search(next.channelId, options(next, query)).then(
        (answer) => set(withFirstPage(get(), generation, readSearchAnswer(answer, t))),
        (error: unknown) =>
          set(
            withFirstPageFailure(
              get(),
              generation,
              getApiErrorText(error, 'chat.searchLoadFailed'),
            ),
          ),
      );
    },
    loadMore: () => {
      const before = get();
      const query = searchableQuery(before.query);
      if (!canLoadMore(before) || query === null || before.nextCursor === null) return;
      const next = withLoadingMore(before);
      set(next);
      const { generation } = next;
      search(next.channelId, options(next, query, before.nextCursor)).then(
        (answer) => set(withMorePage(get(), generation, readSearchAnswer(answer, t))),
        (error: unknown) =>
          set(
            withMorePageFailure(
              get(),
              generation,
              getApiErrorText(error, 'chat.searchLoadMoreFailed'),
            ),
          ),
      );
    },
  }));
}
