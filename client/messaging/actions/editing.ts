// Saving an edited message.
import { getApiErrorText } from '../../core/api/errorText';
import { messageApi } from '../../core/api/endpoints/message';
import { channelMessageStore, toast } from '../../core/stores';
import type { ChannelMessage } from '../../core/types';

export type EditOutcome = 'unchanged' | 'saved' | 'failed';

export type EditCall = (
  channelId: string,
  messageId: string,
  content: string,
) => Promise<ChannelMessage>;

/** Sends the trimmed encoded text unless it equals what the message holds already. */
export async function saveEdit(
  message: ChannelMessage,
  channelId: string,
  encoded: string,
  edit: EditCall = messageApi.edit,
): Promise<EditOutcome> {
  const content = encoded.trim();
  if (content === message.content) return 'unchanged';
  try {
    const saved = await edit(channelId, message.id, content);
    channelMessageStore.getState().updateMessage(saved);
    return 'saved';
  } catch (error) {
    toast.error(getApiErrorText(error, 'chat.editFailed'));
    return 'failed';
  }
}
