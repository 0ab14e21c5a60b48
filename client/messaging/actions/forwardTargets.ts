// The channels a message may be forwarded to, and the picked selection.
import type { IdMap } from '../../core/stores';
import type { Channel, Server } from '../../core/types';
import { isForwardTarget } from '../../servers/permissions';

export const FORWARD_TARGET_LIMIT = 5;

export interface ForwardGroup {
  serverId: string;
  serverName: string;
  channels: Channel[];
}

/**
 * Text channels the user may read and write, other than the message's own,
 * grouped by server in the store's order. Servers whose channels were never
 * loaded offer nothing.
 */
export function forwardCandidates(
  servers: readonly Server[],
  channels: IdMap<Channel[]>,
  sourceChannelId: string,
): ForwardGroup[] {
  const groups: ForwardGroup[] = [];
  for (const server of servers) {
    const eligible = (channels[server.id] ?? []).filter((channel) =>
      isForwardTarget(channel, sourceChannelId),
    );
    if (eligible.length > 0) {
      groups.push({ serverId: server.id, serverName: server.name, channels: eligible });
    }
  }
  return groups;
}

/**
 * Ticks or unticks a channel, keeping the order picked. A tick beyond the
 * limit is refused and leaves the selection as it was.
 */
export function toggleTarget(
  selected: readonly string[],
  channelId: string,
): { selected: readonly string[]; refused: boolean } {
  if (selected.includes(channelId)) {
    return { selected: selected.filter((id) => id !== channelId), refused: false };
  }
  if (selected.length >= FORWARD_TARGET_LIMIT) return { selected, refused: true };
  return { selected: [...selected, channelId], refused: false };
}
