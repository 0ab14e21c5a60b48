// Pinning and unpinning a message from its hover bar.
import { getApiErrorText } from '../../core/api/errorText';
import { messageApi } from '../../core/api/endpoints/message';
import { t } from '../../core/i18n';
import { channelMessageStore, toast } from '../../core/stores';
import type { ChannelMessage } from '../../core/types';

export interface PinCalls {
  pin: (channelId: string, messageId: string) => Promise<ChannelMessage | null>;
  unpin: (channelId: string, messageId: string) => Promise<ChannelMessage | null>;
}

/**
 * Pins an unpinned message and unpins a pinned one. The message the service
 * returns is stored; when it returns none, the local copy takes the new state.
 * Returns whether the change went through.
 */
export async function togglePin(
  message: ChannelMessage,
  channelId: string,
  onPinsChanged: () => void,
  calls: PinCalls = messageApi,
  now: () => Date = () => new Date(),
): Promise<boolean> {
  const pinning = !message.pinnedAt;
  try {
    const returned = pinning
      ? await calls.pin(channelId, message.id)
      : await calls.unpin(channelId, message.id);
    const stored = returned ?? {
      ...message,
      pinnedAt: pinning ? now().toISOString() : null,
    };
    channelMessageStore.getState().updateMessage(stored);
    onPinsChanged();
    toast.success(t(pinning ? 'chat.pinned' : 'chat.unpinned'));
    return true;
  } catch (error) {
    toast.error(getApiErrorText(error, 'chat.pinUpdateFailed'));
    return false;
  }
}
