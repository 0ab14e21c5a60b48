// The conversation's text box: typing notices, the pending link preview and
// sending, one message at a time. A failed send puts the text back unless
// something new was typed meanwhile.
import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../../core/i18n';
import { sendConversationTyping } from '../../core/realtime';
import type { SocialContact } from '../../core/types';
import { useDraftLinkPreview } from '../../messaging/composer/pendingLinkPreview';
import { TypingThrottle } from '../../messaging/composer/typingThrottle';
import { LinkPreviewCard } from '../../messaging/content/LinkPreviewCard';
import { conversationActions } from './conversationActions';

export interface ConversationComposerProps {
  conversationId: string | null;
  contact: SocialContact | null;
  placeholder: string;
}

export function ConversationComposer({
  conversationId,
  contact,
  placeholder,
}: ConversationComposerProps) {
  const { t } = useI18n();
  const [text, setTextState] = useState('');
  const [sending, setSending] = useState(0);
  // The box's text as of now, for a send that ends after later typing.
  const textRef = useRef('');
  const setText = (next: string) => {
    textRef.current = next;
    setTextState(next);
  };
  const preview = useDraftLinkPreview(text);
  const throttleRef = useRef<TypingThrottle | null>(null);
  const boxRef = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (!conversationId) return;
    const throttle = new TypingThrottle(() => {
      sendConversationTyping(conversationId).catch(() => undefined);
    });
    throttleRef.current = throttle;
    return () => {
      throttle.dispose();
      if (throttleRef.current === throttle) throttleRef.current = null;
    };
  }, [conversationId]);

  const send = async () => {
    const kept = text.trim();
    if (kept === '' || sending > 0) return;
    const outgoing = {
      text,
      linkPreview: !preview.dismissed && preview.link ? preview.preview : null,
      suppressLinkPreview: preview.dismissed,
    };
    setText('');
    setSending((count) => count + 1);
    const restore = await conversationActions.send({ conversationId, contact }, outgoing);
    if (restore !== null && textRef.current === '') setText(restore);
    setSending((count) => count - 1);
    // The box was disabled while sending, which took the focus away.
    requestAnimationFrame(() => boxRef.current?.focus());
  };

  const busy = sending > 0;
  return (
    <form
      className="conversation-composer"
      onSubmit={(event) => {
        event.preventDefault();
        void send();
      }}
    >
      {preview.visible && (
        <div className="composer-link-preview">
          <LinkPreviewCard
            url={preview.link}
            preview={preview.preview}
            loading={preview.loading}
            onDismiss={preview.dismiss}
          />
        </div>
      )}
      <div className="conversation-composer-box">
        <button
          type="button"
          className="conversation-composer-tool"
          aria-label={t('social.friendsCenter.attachOptionsAria')}
          disabled
        >
          +
        </button>
        <textarea
          ref={boxRef}
          className="conversation-composer-input"
          rows={1}
          value={text}
          placeholder={placeholder}
          aria-label={placeholder}
          disabled={busy}
          onChange={(event) => {
            const next = event.target.value;
            setText(next);
            if (next !== '') throttleRef.current?.textChanged(next);
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
              event.preventDefault();
              void send();
            }
          }}
        />
        <button
          type="button"
          className="conversation-composer-tool"
          aria-label={t('chat.addGif')}
          disabled
        >
          GIF
        </button>
        <button
          type="button"
          className="conversation-composer-tool"
          aria-label={t('chat.emoji')}
          disabled
        >
          ☺
        </button>
        <button
          type="submit"
          className="shell-button conversation-composer-send"
          aria-label={busy ? t('chat.sending') : t('chat.send')}
          disabled={busy || text.trim() === ''}
        >
          ➤
        </button>
      </div>
    </form>
  );
}
