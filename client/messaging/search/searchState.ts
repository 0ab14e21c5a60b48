// The search panel's state and its pure updates. Each change of the inputs
// starts a new generation; an answer carries the generation of its request
// and is dropped when the inputs have moved on since.
import type { SearchPage, SearchResult } from './searchAnswer';

/** Shorter queries (after trimming) are not sent. */
export const MIN_QUERY_CHARS = 3;

export interface SearchInputs {
  channelId: string;
  /** The header field's text as typed. */
  query: string;
  authorId: string | null;
}

export interface SearchState extends SearchInputs {
  results: SearchResult[];
  nextCursor: string | null;
  loading: boolean;
  loadingMore: boolean;
  /** The failure text shown in place of the results. */
  error: string | null;
  generation: number;
}

export function initialSearchState(channelId = ''): SearchState {
  return {
    channelId,
    query: '',
    authorId: null,
    results: [],
    nextCursor: null,
    loading: false,
    loadingMore: false,
    error: null,
    generation: 0,
  };
}

/** The query as sent: trimmed, or null while too short to send. */
export function searchableQuery(query: string): string | null {
  const trimmed = query.trim();
  return Array.from(trimmed).length >= MIN_QUERY_CHARS ? trimmed : null;
}

function sameInputs(state: SearchState, inputs: SearchInputs): boolean {
  return (
    state.channelId === inputs.channelId &&
    state.query === inputs.query &&
    state.authorId === inputs.authorId
  );
}

/**
 * New inputs. What was shown and any request in flight are given up; when the
 * query is long enough the first page is due (`loading`).
 */
export function withInputs(state: SearchState, inputs: SearchInputs): SearchState {
  if (sameInputs(state, inputs)) return state;
  return {
    ...state,
    channelId: inputs.channelId,
    query: inputs.query,
    authorId: inputs.authorId,
    results: [],
    nextCursor: null,
    loading: searchableQuery(inputs.query) !== null,
    loadingMore: false,
    error: null,
    generation: state.generation + 1,
  };
}

function current(state: SearchState, generation: number): boolean {
  return state.generation === generation;
}

export function withFirstPage(
  state: SearchState,
  generation: number,
  page: SearchPage,
): SearchState {
  if (!current(state, generation) || !state.loading) return state;
  return { ...state, results: page.results, nextCursor: page.nextCursor, loading: false };
}

export function withFirstPageFailure(
  state: SearchState,
  generation: number,
  error: string,
): SearchState {
  if (!current(state, generation) || !state.loading) return state;
  return { ...state, loading: false, error };
}

/** Whether a further page may be asked for now: one at a time, and only with a cursor. */
export function canLoadMore(state: SearchState): boolean {
  return (
    state.nextCursor !== null &&
    !state.loading &&
    !state.loadingMore &&
    state.error === null &&
    searchableQuery(state.query) !== null
  );
}

export function withLoadingMore(state: SearchState): SearchState {
  return canLoadMore(state) ? { ...state, loadingMore: true } : state;
}

/** Appends the results not yet listed, in their order, and takes the new cursor. */
export function withMorePage(
  state: SearchState,
  generation: number,
  page: SearchPage,
): SearchState {
  if (!current(state, generation) || !state.loadingMore) return state;
  const listed = new Set(state.results.map((result) => result.message.id));
  const fresh = page.results.filter((result) => {
    if (listed.has(result.message.id)) return false;
    listed.add(result.message.id);
    return true;
  });
  return {
    ...state,
    results: fresh.length === 0 ? state.results : [...state.results, ...fresh],
    nextCursor: page.nextCursor,
    loadingMore: false,
  };
}

export function withMorePageFailure(
  state: SearchState,
  generation: number,
  error: string,
): SearchState {
  if (!current(state, generation) || !state.loadingMore) return state;
  return { ...state, loadingMore: false, error };
}
