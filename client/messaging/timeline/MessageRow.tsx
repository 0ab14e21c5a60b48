// One message of the timeline: the frame around the bubble (avatar, author,
// time) and the row classes the list styles by.
import { memo, type MouseEvent } from 'react';
import { formatTime, useI18n } from '../../core/i18n';
import { channelMessageStore } from '../../core/stores';
import type { ChannelMessage } from '../../core/types';
import { anchorRectOf } from '../content/contentActions';
import { MessageBubble } from '../content/MessageBubble';
import { loadableAddress } from '../content/safeAddress';
import { chatExtensions, type MessageRowContext } from './chatExtensions';

export interface MessageRowProps extends MessageRowContext {
  hasHeader: boolean;
  isOwn: boolean;
  highlighted: boolean;
  unreadRecent: boolean;
}

export function rowClassName(
  props: Pick<MessageRowProps, 'hasHeader' | 'isOwn' | 'highlighted' | 'unreadRecent'>,
): string {
  const classes = ['message-row', props.hasHeader ? 'has-header' : 'is-continuation'];
  if (props.isOwn) classes.push('is-own');
  if (props.highlighted) classes.push('is-highlighted');
  if (props.unreadRecent) classes.push('is-unread-recent');
  return classes.join(' ');
}

/** The id of the answered message, when the service named it in the reply reference. */
export function repliedMessageId(message: ChannelMessage): string | null {
  const id = message.replyTo?.messageId;
  return typeof id === 'string' && id !== '' ? id : null;
}

function firstLetter(name: string): string {
  return Array.from(name)[0]?.toUpperCase() ?? '';
}

function MessageRowView(props: MessageRowProps) {
  const { message, serverId, hasHeader } = props;
  const { locale } = useI18n();
  const extensions = chatExtensions();
  const time = formatTime(message.createdAt, { hour: '2-digit', minute: '2-digit' }, locale);
  const avatar = loadableAddress(message.authorAvatarUrl);

  const openPopout = (event: MouseEvent<HTMLElement>) => {
    if (!serverId) return;
    extensions.openMemberPopout({
      serverId,
      userId: message.authorId,
      anchorRect: anchorRectOf(event.currentTarget),
      source: 'message-author',
    });
  };
  const repliedId = repliedMessageId(message);
  // The answered message is shown in context, in the channel on screen.
  const jumpToReply = repliedId
    ? () =>
        channelMessageStore.getState().queueJumpTarget({
          channelId: props.channelId,
          messageId: repliedId,
          source: 'reply',
        })
    : undefined;
  const openMenu = (event: MouseEvent<HTMLElement>) => {
    if (!serverId) return;
    event.preventDefault();
    extensions.openMemberActionsMenu({
      serverId,
      userId: message.authorId,
      message,
      x: event.clientX,
      y: event.clientY,
    });
  };

  const bubble = (
    <MessageBubble
      message={message}
      channelId={props.channelId}
      onReplyClick={jumpToReply}
      onShowRevisions={
        extensions.showRevisions ? () => extensions.showRevisions?.(props) : undefined
      }
      poll={message.poll ? extensions.renderPoll?.(props) : null}
      reactions={extensions.renderReactions?.(props)}
    />
  );

  return (
    <article className={rowClassName(props)} data-message-id={message.id}>
      <div className="message-row-side">
        {hasHeader ? (
          <button
            type="button"
            className="message-row-avatar"
            onClick={openPopout}
            onContextMenu={openMenu}
            aria-label={message.authorDisplayName}
          >
            {avatar ? (
              <img src={avatar} alt="" loading="lazy" draggable={false} />
            ) : (
              <span>{firstLetter(message.authorDisplayName)}</span>
            )}
          </button>
        ) : (
          <time className="message-row-time is-compact" dateTime={message.createdAt}>
            {time}
          </time>
        )}
      </div>
      <div className="message-row-main">
        {hasHeader ? (
          <div className="message-row-header">
            <button
              type="button"
              className="message-row-author"
              onClick={openPopout}
              onContextMenu={openMenu}
            >
              {message.authorDisplayName}
            </button>
            <time className="message-row-time" dateTime={message.createdAt}>
              {time}
            </time>
          </div>
        ) : null}
        {extensions.renderEditable ? extensions.renderEditable(props, bubble) : bubble}
      </div>
      {extensions.renderRowActions ? (
        <div className="message-row-actions">{extensions.renderRowActions(props)}</div>
      ) : null}
    </article>
  );
}

/** Rows re-render only when their message or flags change. */
export const MessageRow = memo(MessageRowView);
