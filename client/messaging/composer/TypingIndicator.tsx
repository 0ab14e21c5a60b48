import { useI18n } from '../../core/i18n';
import { useRealtimeStatusStore } from '../../core/stores';
import type { TypingEntry } from '../../core/types';
import { typingText } from './typingText';

const NOBODY: TypingEntry[] = [];

/** Who else is typing in the channel; an empty line of the same height when nobody is. */
export function TypingIndicator({ channelId }: { channelId: string }) {
  const { t } = useI18n();
  const entries = useRealtimeStatusStore((state) => state.typing[channelId] ?? NOBODY);
  const text = typingText(entries, t);
  return (
    <div className="typing-indicator" aria-live="polite">
      {text ? (
        <>
          <span className="typing-indicator-dots" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          <span className="typing-indicator-text">{text}</span>
        </>
      ) : null}
    </div>
  );
}
