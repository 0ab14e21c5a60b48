// The one-line preview of the message being answered.
import type { Translate } from '../../core/i18n';
import type { MessageBase } from '../../core/types';
import {
  collapseWhiteSpace,
  cutText,
  decodeMentions,
  type MentionLabelLookup,
} from '../content/messageText';

export const REPLY_BAR_PREVIEW_LENGTH = 80;

export function replyBarPreview(
  target: Pick<MessageBase, 'content' | 'isDeleted' | 'attachments'>,
  labelOf: MentionLabelLookup,
  t: Translate,
): string {
  if (target.isDeleted) return t('chat.deletedMessage');
  let text = decodeMentions(target.content, labelOf).value.trim();
  if (text === '') {
    const files = target.attachments ?? [];
    if (files.length === 1) text = files[0].fileName;
    else if (files.length > 1) text = t('chat.replyAttachments', { count: files.length });
  }
  return cutText(collapseWhiteSpace(text), REPLY_BAR_PREVIEW_LENGTH);
}
