// Binds a search store to the panel: one store per panel, fed the panel's
// inputs whenever they change.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { messageApi } from '../../core/api';
import { createSearchStore, type SearchCall } from './searchStore';
import type { SearchInputs } from './searchState';

export function useMessageSearch(inputs: SearchInputs, search: SearchCall = messageApi.search) {
  const [store] = useState(() => createSearchStore(search));
  const { channelId, query, authorId } = inputs;
  useEffect(() => {
    store.getState().setInputs({ channelId, query, authorId });
  }, [store, channelId, query, authorId]);
  return useStore(store);
}
