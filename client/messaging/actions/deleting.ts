// Deleting one's own message after the platform's confirmation.
import { messageApi } from '../../core/api/endpoints/message';
import { t } from '../../core/i18n';
import { channelMessageStore } from '../../core/stores';
import type { ChannelMessage } from '../../core/types';

export type DeleteCall = (channelId: string, messageId: string) => Promise<unknown>;

/** A refused or failed delete leaves the message where it is, without a word. */
export async function confirmAndDelete(
  message: ChannelMessage,
  channelId: string,
  remove: DeleteCall = messageApi.delete,
): Promise<boolean> {
  if (!window.confirm(t('chat.deleteConfirm'))) return false;
  try {
    await remove(channelId, message.id);
  } catch (error) {
    console.warn('[messaging] deleting the message failed', error);
    return false;
  }
  channelMessageStore.getState().deleteMessage(channelId, message.id);
  return true;
}
