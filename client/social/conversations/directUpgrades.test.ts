import { describe, expect, it, vi } from 'vitest';
import { createConversationStore } from '../../core/stores/conversationStore';
import type { ConversationSummary } from '../../core/types';
import { watchDirectUpgrades } from './directUpgrades';

function summary(id: string, type: 'direct' | 'group'): ConversationSummary {
  return { id, type, name: null, members: [], updatedAt: '2024-05-01T08:00:00Z' };
}

describe('direct conversations that become groups', () => {
  it('reload the friends overview once per change that turned one into a group', () => {
    const store = createConversationStore();
    const refresh = vi.fn();
    store.getState().setConversationSummaries([summary('a', 'direct'), summary('b', 'group')]);
    watchDirectUpgrades(store, refresh);

    store.getState().upsertConversationSummary(summary('c', 'direct'));
    store.getState().upsertConversationSummary({ ...summary('b', 'group'), name: 'renamed' });
    expect(refresh).not.toHaveBeenCalled();

    store.getState().upsertConversationSummary(summary('a', 'group'));
    expect(refresh).toHaveBeenCalledTimes(1);
    // A group that was a group before is no news.
    store.getState().upsertConversationSummary({ ...summary('a', 'group'), name: 'x' });
    expect(refresh).toHaveBeenCalledTimes(1);
  });
});
