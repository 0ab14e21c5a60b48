import { useMemo } from 'react';
import { friendsApi } from '../../core/api/endpoints/friends';
import { useShellNavigation } from '../../core/shell/regions';
import { createFriendActions, type FriendActions } from './friendActions';
import { userSearch } from './userSearch';

/** The request actions, bound to the shell's overview refresh and direct messages. */
export function useFriendActions(): FriendActions {
  const navigation = useShellNavigation();
  return useMemo(
    () =>
      createFriendActions({
        api: friendsApi,
        refreshOverview: navigation.refreshFriendsOverview,
        rerunSearch: userSearch.runNow,
        openDirectMessage: navigation.openDirectMessage,
      }),
    [navigation],
  );
}
