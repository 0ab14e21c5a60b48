// Where the user's voice session is, as the user panel names it.
import type { Channel, ConversationSummary, Server } from '../../core/types';

export function voiceLocation(input: {
  activeChannelId: string | null;
  activeConversationId: string | null;
  servers: Server[];
  channels: Record<string, Channel[] | undefined>;
  conversation: ConversationSummary | undefined;
}): string | null {
  if (input.activeConversationId) {
    const conversation = input.conversation;
    const name = conversation?.name?.trim();
    if (name) return name;
    const members = (conversation?.members ?? [])
      .slice(0, 3)
      .map((member) => member.displayName)
      .filter(Boolean);
    return members.length > 0 ? members.join(', ') : 'Sesli sohbet';
  }
  if (input.activeChannelId) {
    for (const server of input.servers) {
      const channel = input.channels[server.id]?.find(
        (item) => item.id === input.activeChannelId && item.type === 'voice',
      );
      if (channel) return `${server.name} / ${channel.name}`;
    }
  }
  return null;
}
