// The body of a channel message's bubble, top to bottom: pinned badge, reply
// reference, forward banner, content with the edited marker, poll, link
// preview, attachments and reactions. The row around it (avatar, author, time)
// belongs to the timeline.
import { useMemo, type ReactNode } from 'react';
import { useI18n } from '../../core/i18n';
import type { MessageBase } from '../../core/types';
import '@assets/styles/messaging-content.css';
import { PinIcon } from './icons';
import { LinkPreviewCard } from './LinkPreviewCard';
import { MediaEmbed } from './MediaEmbed';
import { resolveMention, useMentionDirectory, type MentionDirectory } from './mentionDirectory';
import { channelAttachmentResolver, MessageAttachments } from './MessageAttachments';
import { MessageContent } from './MessageContent';
import { isMediaEmbed, isOnlyPreviewedLink, replyExcerpt } from './messageText';

export interface MessageBubbleProps {
  message: MessageBase;
  /** The channel of a channel message; its attachments are then fetched through it. */
  channelId?: string | null;
  enableMentions?: boolean;
  /** Opens the revisions dialog from the edited marker. */
  onShowRevisions?: () => void;
  /** Jumps to the replied message. */
  onReplyClick?: () => void;
  /** The poll of the message, drawn by its own view. */
  poll?: ReactNode;
  /** The reactions row, drawn by its own view. */
  reactions?: ReactNode;
}

function useLabelLookup(directory: MentionDirectory) {
  const { t, locale } = useI18n();
  return useMemo(() => {
    const fallbacks = { user: t('mentions.labelFallback'), role: t('mentions.roleFallback') };
    return (type: 'user' | 'role', id: string) =>
      resolveMention(directory, type, id, fallbacks, locale).label;
  }, [directory, t, locale]);
}

export function MessageBubble({
  message,
  channelId = null,
  enableMentions = true,
  onShowRevisions,
  onReplyClick,
  poll,
  reactions,
}: MessageBubbleProps) {
  const { t } = useI18n();
  const directory = useMentionDirectory();
  const labelOf = useLabelLookup(directory);
  const resolveAddress = useMemo(
    () => (channelId ? channelAttachmentResolver(channelId, message.id) : undefined),
    [channelId, message.id],
  );
  const preview = message.linkPreview;
  const showContent = message.content.trim() !== '' && !isOnlyPreviewedLink(message);

  return (
    <div className="message-bubble">
      {message.pinnedAt ? (
        <div className="message-pinned-badge">
          <PinIcon />
          <span>{t('chat.pinnedBadge')}</span>
        </div>
      ) : null}
      {message.replyTo ? (
        <button
          type="button"
          className="message-reply-reference"
          onClick={onReplyClick}
          disabled={!onReplyClick}
        >
          <span className="message-reply-author">{message.replyTo.authorDisplayName}</span>
          <span className="message-reply-excerpt">
            {message.replyTo.isDeleted
              ? t('chat.deletedMessage')
              : replyExcerpt(message.replyTo.content, labelOf)}
          </span>
        </button>
      ) : null}
      {message.forwardedFrom ? (
        <div className="message-forward-banner">
          {t('chat.forward.banner', {
            channel: message.forwardedFrom.channelName ?? '',
            author: message.forwardedFrom.authorDisplayName ?? '',
          })}
        </div>
      ) : null}
      {showContent ? (
        <div className="message-content-row">
          <MessageContent
            content={message.content}
            enableMentions={enableMentions}
            directory={directory}
          />
          {message.editedAt ? (
            <button type="button" className="message-edited-marker" onClick={onShowRevisions}>
              {t('chat.edited')}
            </button>
          ) : null}
        </div>
      ) : null}
      {poll}
      {preview ? (
        isMediaEmbed(preview) ? (
          <MediaEmbed preview={preview} />
        ) : (
          <LinkPreviewCard url={preview.url} preview={preview} />
        )
      ) : null}
      <MessageAttachments attachments={message.attachments} resolveAddress={resolveAddress} />
      {reactions}
    </div>
  );
}
