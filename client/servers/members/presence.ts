// The user's own presence as the member surfaces show it: the chosen
// preference while connected, offline otherwise.
import { usePresencePreferenceStore } from '../../core/stores/presencePreferenceStore';
import { useRealtimeStatusStore } from '../../core/stores/realtimeStatusStore';
import type { Presence } from '../../core/types';

export function useOwnPresence(): Presence {
  const status = useRealtimeStatusStore((state) => state.status);
  const preference = usePresencePreferenceStore((state) => state.preference);
  return status === 'connected' ? preference : 'offline';
}
