// The request actions of the social panel. One runs at a time, known by a key
// of the action and the id it acts on, so that only its own button shows it
// is busy. Each refreshes the overview, searches again (all but removing a
// friend) and then reports the outcome.
import { createStore } from 'zustand/vanilla';
import { friendsApi } from '../../core/api/endpoints/friends';
import { getApiErrorText } from '../../core/api/errorText';
import { t } from '../../core/i18n';
import type { Person } from '../../core/shell/contacts';
import { bindHook } from '../../core/stores/bindHook';
import { toast } from '../../core/stores';
import type { FriendsOverview } from '../../core/types';

export type FriendActionKind = 'send' | 'accept' | 'reject' | 'cancel' | 'remove';

export function actionKey(kind: FriendActionKind, id: string): string {
  return `${kind}:${id}`;
}

export interface FriendActionState {
  busyKey: string | null;
}

export const friendActionStore = createStore<FriendActionState>()(() => ({ busyKey: null }));
export const useFriendActionStore = bindHook(friendActionStore);

export interface FriendActionDeps {
  api: Pick<
    typeof friendsApi,
    'sendRequest' | 'acceptRequest' | 'rejectRequest' | 'cancelRequest' | 'removeFriend'
  >;
  refreshOverview: () => Promise<FriendsOverview>;
  rerunSearch: () => Promise<void>;
  openDirectMessage: (person: Person) => void;
}

interface ActionPlan {
  key: string;
  call: () => Promise<unknown>;
  searchAgain: boolean;
  fallbackKey: string;
  /** Runs after the refresh and the search: the toast, and for accepting the new friend's DM. */
  done: (overview: FriendsOverview) => void;
}

export type FriendActions = ReturnType<typeof createFriendActions>;

export function createFriendActions(deps: FriendActionDeps) {
  const run = async (plan: ActionPlan): Promise<void> => {
    if (friendActionStore.getState().busyKey !== null) return;
    friendActionStore.setState({ busyKey: plan.key });
    try {
      await plan.call();
      const overview = await deps.refreshOverview();
      if (plan.searchAgain) await deps.rerunSearch();
      plan.done(overview);
    } catch (error) {
      toast.error(getApiErrorText(error, plan.fallbackKey));
    } finally {
      friendActionStore.setState({ busyKey: null });
    }
  };

  return {
    sendRequest: (userId: string) =>
      run({
        key: actionKey('send', userId),
        call: () => deps.api.sendRequest(userId),
        searchAgain: true,
        fallbackKey: 'social.friendRequestSendFailed',
        done: () => toast.success(t('social.toast.friendRequestSent')),
      }),
    /** Accepts, then opens the conversation with the new friend when the overview lists them. */
    acceptRequest: (friendshipId: string, userId: string) =>
      run({
        key: actionKey('accept', friendshipId),
        call: () => deps.api.acceptRequest(friendshipId),
        searchAgain: true,
        fallbackKey: 'social.friendRequestAcceptFailed',
        done: (overview) => {
          const friend = overview.friends.find((entry) => entry.userId === userId);
          if (friend) deps.openDirectMessage(friend);
          toast.success(t('social.toast.friendRequestAccepted'));
        },
      }),
    rejectRequest: (friendshipId: string) =>
      run({
        key: actionKey('reject', friendshipId),
        call: () => deps.api.rejectRequest(friendshipId),
        searchAgain: true,
        fallbackKey: 'social.friendRequestRejectFailed',
        done: () => toast.info(t('social.toast.friendRequestRejected')),
      }),
    cancelRequest: (friendshipId: string) =>
      run({
        key: actionKey('cancel', friendshipId),
        call: () => deps.api.cancelRequest(friendshipId),
        searchAgain: true,
        fallbackKey: 'social.friendRequestCancelFailed',
        done: () => toast.info(t('social.toast.friendRequestCancelled')),
      }),
    removeFriend: (userId: string) =>
      run({
        key: actionKey('remove', userId),
        call: () => deps.api.removeFriend(userId),
        searchAgain: false,
        fallbackKey: 'social.friendRemoveFailed',
        done: () => toast.info(t('social.toast.friendRemoved')),
      }),
  };
}
