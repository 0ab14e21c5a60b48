// A picked GIF goes out as a message whose text is the picture's address with
// a preview of the same address, which timelines draw as an image embed.
import { getApiErrorText, messageApi, type SendChannelMessageRequest } from '../../core/api';
import { channelMessageStore, toast } from '../../core/stores';
import type { GifResult } from './gifProvider';

export const GIF_SITE_NAME = 'KLIPY';

export type SendGifMessage = (
  channelId: string,
  request: SendChannelMessageRequest,
) => Promise<unknown>;

export function gifMessageBody(
  gif: GifResult,
  replyToMessageId: string | null,
): SendChannelMessageRequest {
  return {
    content: gif.fullUrl,
    replyToMessageId,
    attachments: [],
    linkPreview: {
      url: gif.fullUrl,
      title: gif.title || null,
      description: null,
      siteName: GIF_SITE_NAME,
      imageUrl: gif.fullUrl,
    },
  };
}

const defaultSend: SendGifMessage = (channelId, request) => messageApi.send(channelId, request);

/** Sends the GIF as an answer to the channel's reply target, if one is set. */
export async function sendGifMessage(
  channelId: string,
  gif: GifResult,
  send: SendGifMessage = defaultSend,
): Promise<void> {
  const replyTo = channelMessageStore.getState().replyTargets[channelId]?.id ?? null;
  try {
    await send(channelId, gifMessageBody(gif, replyTo));
    channelMessageStore.getState().clearReplyTarget(channelId);
  } catch (error) {
    toast.error(getApiErrorText(error, 'chat.sendFailed'));
  }
}
