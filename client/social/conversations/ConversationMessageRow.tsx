// One message of a conversation: avatar, author, time, the bubble with its
// reply reference, an invite card or the text with its link preview, the
// reactions, and a report button on other people's messages.
import { useState } from 'react';
import { conversationApi } from '../../core/api/endpoints/conversation';
import { useI18n } from '../../core/i18n';
import type { ConversationMessage } from '../../core/types';
import { ReportDialog } from '../../messaging/actions/ReportDialog';
import { LinkPreviewCard } from '../../messaging/content/LinkPreviewCard';
import { MessageContent } from '../../messaging/content/MessageContent';
import { ReactionBar } from '../../messaging/reactions/ReactionBar';
import { Avatar } from '../friends/PersonParts';
import { contentLine, shortStamp } from './conversationView';
import { InviteCard } from './InviteCard';
import { inviteCodeOf } from './inviteToken';

const REPLY_LIMIT = 72;

/** The reply reference's one line: white space collapsed and cut to 72 characters. */
export function replyLine(content: string): string {
  const line = contentLine(content).replace(/\s+/g, ' ').trim();
  return Array.from(line).slice(0, REPLY_LIMIT).join('');
}

export interface ConversationMessageRowProps {
  message: ConversationMessage;
  isSelf: boolean;
}

export function ConversationMessageRow({ message, isSelf }: ConversationMessageRowProps) {
  const { t } = useI18n();
  const [reporting, setReporting] = useState(false);
  const inviteCode = message.isDeleted ? null : inviteCodeOf(message.content);
  const reply = message.replyTo;
  return (
    <article
      className={`conversation-message${isSelf ? ' is-self' : ''}`}
      data-message-id={message.id}
    >
      <Avatar name={message.authorDisplayName} avatarUrl={message.authorAvatarUrl} />
      <div className="conversation-message-body">
        <header className="conversation-message-meta">
          <strong className="conversation-message-author">{message.authorDisplayName}</strong>
          <time dateTime={message.createdAt}>{shortStamp(message.createdAt)}</time>
          {message.editedAt && (
            <span className="conversation-message-edited">{t('chat.edited')}</span>
          )}
          {!isSelf && !message.isDeleted && (
            <button
              type="button"
              className="conversation-message-report"
              aria-label={t('chat.action.report')}
              title={t('chat.action.report')}
              onClick={() => setReporting(true)}
            >
              !
            </button>
          )}
        </header>
        <div className="conversation-message-bubble">
          {reply && (
            <div className="conversation-message-reply">
              <strong>{reply.authorDisplayName}</strong>{' '}
              <span>{reply.isDeleted ? t('chat.deletedMessage') : replyLine(reply.content)}</span>
            </div>
          )}
          {message.isDeleted ? (
            <p className="conversation-message-deleted">{t('chat.deletedMessage')}</p>
          ) : inviteCode ? (
            <InviteCard key={inviteCode} code={inviteCode} />
          ) : (
            <>
              <div className="conversation-message-text">
                <MessageContent content={message.content} enableMentions={false} />
              </div>
              {message.linkPreview && (
                <LinkPreviewCard url={message.linkPreview.url} preview={message.linkPreview} />
              )}
            </>
          )}
        </div>
        <ReactionBar
          message={message}
          scope={{ kind: 'conversation', conversationId: message.conversationId }}
          canReact
          canManageReactions={false}
        />
      </div>
      {reporting && (
        <ReportDialog
          report={(reason) =>
            conversationApi.reportMessage(message.conversationId, message.id, reason)
          }
          onClose={() => setReporting(false)}
        />
      )}
    </article>
  );
}
