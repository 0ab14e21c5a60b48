import { useMemo } from 'react';
import { useFriendsStore, useServerStore } from '../../core/stores';
import type { SocialContact } from '../../core/types';
import { friendContacts } from '../friends/socialContacts';

/** Every friend as a contact, rebuilt when the overview or the server lists change. */
export function useFriendContacts(): SocialContact[] {
  const friends = useFriendsStore((state) => state.friends);
  const servers = useServerStore((state) => state.servers);
  const members = useServerStore((state) => state.members);
  return useMemo(() => friendContacts(friends, { servers, members }), [friends, servers, members]);
}
