// Draws message content from its segments. Everything is a React element with
// text children, so whatever the content holds stays inert text.
import { useMemo, type MouseEvent, type ReactNode } from 'react';
import { useI18n } from '../../core/i18n';
import '@assets/styles/messaging-content.css';
import { anchorRectOf, contentActions } from './contentActions';
import { normalizedWebAddress, tokenizeContent, type ContentSegment } from './grammar';
import { requestLinkOpen } from './linkOpen';
import {
  resolveMention,
  useMentionDirectory,
  type MentionDirectory,
  type MentionFallbacks,
} from './mentionDirectory';

export interface MessageContentProps {
  content: string;
  /** Off in conversations: mention tokens then show as typed. */
  enableMentions?: boolean;
  /** Looks mentions up here instead of in the active server. */
  directory?: MentionDirectory;
}

interface MentionPillProps {
  segment: Extract<ContentSegment, { kind: 'mention' }>;
  directory: MentionDirectory;
  fallbacks: MentionFallbacks;
}

export function MentionPill({ segment, directory, fallbacks }: MentionPillProps) {
  const { locale } = useI18n();
  const { label, color } = resolveMention(
    directory,
    segment.mentionType,
    segment.id,
    fallbacks,
    locale,
  );
  const style = color ? { color } : undefined;
  const serverId = directory.serverId;
  if (segment.mentionType === 'user' && serverId !== null) {
    const open = (event: MouseEvent<HTMLButtonElement>) => {
      contentActions().openMemberPopout({
        serverId,
        userId: segment.id,
        anchorRect: anchorRectOf(event.currentTarget),
        source: 'message-mention',
      });
    };
    return (
      <button type="button" className="message-mention-pill" style={style} onClick={open}>
        @{label}
      </button>
    );
  }
  return (
    <span className="message-mention-pill is-role" style={style}>
      @{label}
    </span>
  );
}

export function InlineLink({ url }: { url: string }) {
  // Only addresses that parse as http(s) reach here; the href is the parsed
  // form so nothing but a web address can end up in it.
  const href = normalizedWebAddress(url) ?? undefined;
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    event.stopPropagation();
    requestLinkOpen(url, url);
  };
  const blockAux = (event: MouseEvent<HTMLAnchorElement>) => {
    // A middle click would otherwise open the address inside the client.
    event.preventDefault();
    if (event.button === 1) requestLinkOpen(url, url);
  };
  return (
    <a
      className="message-inline-link"
      href={href}
      rel="noopener noreferrer"
      draggable={false}
      onClick={open}
      onAuxClick={blockAux}
    >
      {url}
    </a>
  );
}

export function MessageContent({ content, enableMentions = true, directory }: MessageContentProps) {
  const { t } = useI18n();
  const activeDirectory = useMentionDirectory();
  const lookup = directory ?? activeDirectory;
  const segments = useMemo(
    () => tokenizeContent(content, { enableMentions }),
    [content, enableMentions],
  );
  const fallbacks: MentionFallbacks = {
    user: t('mentions.labelFallback'),
    role: t('mentions.roleFallback'),
  };
  const pieces: ReactNode[] = segments.map((segment, index) => {
    switch (segment.kind) {
      case 'mention':
        return (
          <MentionPill key={index} segment={segment} directory={lookup} fallbacks={fallbacks} />
        );
      case 'link':
        return <InlineLink key={index} url={segment.url} />;
      case 'broadcast':
        return (
          <span key={index} className="message-mention-pill is-broadcast">
            {segment.text}
          </span>
        );
      default:
        return segment.text;
    }
  });
  return <div className="message-content">{pieces}</div>;
}
