// A direct conversation that gains members becomes a group with the same id,
// and the pair has no direct conversation any more. The friends overview
// names each friend's direct conversation, so it is reloaded whenever a held
// direct conversation turns into a group, whoever added the people.
import type { IdMap } from '../../core/stores';
import type { ConversationSummary } from '../../core/types';

export function upgradedToGroup(
  now: IdMap<ConversationSummary>,
  before: IdMap<ConversationSummary>,
): boolean {
  if (now === before) return false;
  return Object.entries(now).some(
    ([id, summary]) => summary.type === 'group' && before[id]?.type === 'direct',
  );
}

interface SummaryStore {
  subscribe: (
    listener: (
      state: { summaries: IdMap<ConversationSummary> },
      previous: { summaries: IdMap<ConversationSummary> },
    ) => void,
  ) => () => void;
}

/** Calls `refresh` after each store change that turned a direct conversation into a group. */
export function watchDirectUpgrades(store: SummaryStore, refresh: () => void): () => void {
  return store.subscribe((state, previous) => {
    if (upgradedToGroup(state.summaries, previous.summaries)) refresh();
  });
}
