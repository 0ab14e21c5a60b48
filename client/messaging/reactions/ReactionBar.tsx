// The reactions under a message: one pill per emoji with its count, a details
// button beside each, the add button and the picker, and the details dialog.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { MessageBase, Reaction } from '../../core/types';
import {
  closeReactionPicker,
  openReactionPicker,
  useReactionPickerRequest,
} from './pickerRequests';
import { ReactionDetailsDialog } from './ReactionDetailsDialog';
import { ReactionGlyph } from './ReactionGlyph';
import {
  emojiKey,
  emojiOfReaction,
  hasReacted,
  reactionName,
  shownReactions,
  type PickedEmoji,
} from './reactionList';
import { ReactionPicker } from './ReactionPicker';
import { changeOwnReaction } from './reactionRequests';
import { customEmojiSource, mayManageIn, reactionOps, type ReactionScope } from './reactionScope';
import { useCustomEmojis } from './useCustomEmojis';
import '@assets/styles/reactions.css';

export interface ReactionBarProps {
  message: MessageBase;
  scope: ReactionScope;
  canReact: boolean;
  canManageReactions: boolean;
}

// Fixed Turkish labels of the pills, as the product has them in every language.
const ADD_LABEL = 'Tepki ekle';
const DETAILS_TOOLTIP = 'Kimler tepki verdi';

export function pillLabel(reaction: Reaction): string {
  return `${reactionName(reaction)} ile tepki verildi, ${reaction.count} kişi`;
}

export function detailsLabel(reaction: Reaction): string {
  return `${reactionName(reaction)} tepkisini görüntüle`;
}

function scopeId(scope: ReactionScope): string {
  return scope.kind === 'channel' ? scope.channelId : scope.conversationId;
}

export function ReactionBar({ message, scope, canReact, canManageReactions }: ReactionBarProps) {
  const messageId = message.id;
  const serverId = scope.kind === 'channel' ? scope.serverId : null;
  const id = scopeId(scope);
  // Rows build a new scope object on every render; the calls depend only on its ids.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const ops = useMemo(() => reactionOps(scope), [scope.kind, id]);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const source = useMemo(() => customEmojiSource(scope), [scope.kind, serverId]);

  const pickerOpen = useReactionPickerRequest((state) => state.openForMessageId === messageId);
  const customEmojis = useCustomEmojis(source, pickerOpen);
  const [inFlight, setInFlight] = useState<ReadonlySet<string>>(() => new Set());
  const inFlightRef = useRef(new Set<string>());
  const [detailsFor, setDetailsFor] = useState<{ reaction: Reaction; emoji: PickedEmoji } | null>(
    null,
  );
  const barRef = useRef<HTMLDivElement>(null);
  const addRef = useRef<HTMLButtonElement>(null);

  const markInFlight = (key: string, on: boolean) => {
    if (on) inFlightRef.current.add(key);
    else inFlightRef.current.delete(key);
    setInFlight(new Set(inFlightRef.current));
  };

  const change = async (emoji: PickedEmoji, removing: boolean): Promise<boolean> => {
    const key = emojiKey(emoji);
    if (inFlightRef.current.has(key)) return false;
    markInFlight(key, true);
    try {
      return await changeOwnReaction(
        ops,
        messageId,
        emoji,
        removing ? 'remove' : 'add',
        message.reactions,
      );
    } finally {
      markInFlight(key, false);
    }
  };

  /** Removes the user's reaction when they had one with this emoji, else adds it. */
  const toggle = (emoji: PickedEmoji) =>
    change(emoji, hasReacted(ops.held(messageId) ?? message.reactions, emoji));

  const closePicker = useCallback(() => closeReactionPicker(messageId), [messageId]);
  // A picker left open for a row that goes away must not come back with it.
  useEffect(() => () => closeReactionPicker(messageId), [messageId]);

  if (message.isDeleted) return null;
  const shown = shownReactions(message.reactions);
  const isChannel = scope.kind === 'channel';
  if (isChannel && !canReact && shown.length === 0) return null;
  // Channel rows open the picker from their hover action while nothing was reacted yet.
  const showAdd = canReact && (!isChannel || shown.length > 0);
  if (shown.length === 0 && !showAdd && !pickerOpen) return null;

  return (
    <div className="reaction-bar" ref={barRef}>
      {shown.map((reaction) => {
        const emoji = emojiOfReaction(reaction);
        const busy = emoji ? inFlight.has(emojiKey(emoji)) : false;
        const name = reactionName(reaction);
        return (
          <span
            className={`reaction-pill-group${reaction.reactedByCurrentUser ? ' is-current-user' : ''}`}
            key={`${reaction.kind}:${reaction.key}`}
          >
            <button
              type="button"
              className={`reaction-pill${reaction.reactedByCurrentUser ? ' is-current-user' : ''}`}
              aria-label={pillLabel(reaction)}
              title={name}
              disabled={!canReact || busy || !emoji}
              onClick={() => {
                if (emoji) void change(emoji, reaction.reactedByCurrentUser);
              }}
            >
              <ReactionGlyph reaction={reaction} />
              <span className="reaction-pill-count">{reaction.count}</span>
            </button>
            <button
              type="button"
              className="reaction-details-button"
              aria-label={detailsLabel(reaction)}
              title={DETAILS_TOOLTIP}
              disabled={!emoji}
              onClick={() => {
                if (emoji) setDetailsFor({ reaction, emoji });
              }}
            >
              <span aria-hidden="true">⋯</span>
            </button>
          </span>
        );
      })}
      {showAdd ? (
        <button
          ref={addRef}
          type="button"
          className={`reaction-add-button${pickerOpen ? ' is-open' : ''}`}
          aria-label={ADD_LABEL}
          title={ADD_LABEL}
          onClick={() => (pickerOpen ? closePicker() : openReactionPicker(messageId))}
        >
          <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none">
            <circle cx="11" cy="13" r="8" stroke="currentColor" strokeWidth="2" />
            <path
              d="M8 14.5c1.5 2 4.5 2 6 0"
              stroke="currentColor"
              strokeWidth="2"
              strokeLinecap="round"
            />
            <path d="M19 2v6M16 5h6" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
          </svg>
        </button>
      ) : null}
      {pickerOpen && canReact ? (
        <ReactionPicker
          anchorRef={barRef}
          toggleRef={addRef}
          customEmojis={source ? customEmojis : null}
          onClose={closePicker}
          onPick={(emoji) => {
            closePicker();
            void toggle(emoji);
          }}
        />
      ) : null}
      {detailsFor ? (
        <ReactionDetailsDialog
          ops={ops}
          messageId={messageId}
          reactions={message.reactions}
          reaction={detailsFor.reaction}
          emoji={detailsFor.emoji}
          mayManage={mayManageIn(scope, canManageReactions)}
          onRemoveOwn={() => change(detailsFor.emoji, true)}
          onClose={() => setDetailsFor(null)}
        />
      ) : null}
    </div>
  );
}
