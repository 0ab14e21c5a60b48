import type { FriendsOverview, UserSearchResult } from '../../types';
import { api, segment } from '../client';

const none = { response: 'none' } as const;

/** The overview of someone with no friends, requests or blocks. */
export function emptyFriendsOverview(): FriendsOverview {
  return {
    friends: [],
    incomingRequests: [],
    outgoingRequests: [],
    blockedUsers: [],
    blockedByUsers: [],
  };
}

export const friendsApi = {
  getOverview: () => api.get<FriendsOverview>('/friends'),
  search: (q: string) => api.get<UserSearchResult[]>('/friends/search', { query: { q } }),
  sendRequest: (targetUserId: string) =>
    api.post<undefined>('/friends/requests', { targetUserId }, none),
  acceptRequest: (friendshipId: string) =>
    api.post<undefined>(`/friends/requests/${segment(friendshipId)}/accept`, undefined, none),
  rejectRequest: (friendshipId: string) =>
    api.post<undefined>(`/friends/requests/${segment(friendshipId)}/reject`, undefined, none),
  cancelRequest: (friendshipId: string) =>
    api.delete<undefined>(`/friends/requests/${segment(friendshipId)}`, none),
  removeFriend: (userId: string) => api.delete<undefined>(`/friends/${segment(userId)}`, none),
  blockUser: (targetUserId: string) =>
    api.post<undefined>('/friends/blocks', { targetUserId }, none),
  unblockUser: (userId: string) =>
    api.delete<undefined>(`/friends/blocks/${segment(userId)}`, none),
};
