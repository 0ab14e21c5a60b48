// Who reacted with one emoji, with removal of the user's own reaction, of
// others' for those who manage reactions, and clearing the whole message.
import { useEffect, useState } from 'react';
import { getApiErrorText, type ReactionUser } from '../../core/api';
import { useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';
import type { Reaction } from '../../core/types';
import { loadableAddress } from '../content/safeAddress';
import { ReactionGlyph } from './ReactionGlyph';
import { emojiKey, matchesEmoji, requestEmoji, type PickedEmoji } from './reactionList';
import { clearAllReactions, removeListedReaction } from './reactionRequests';
import type { ReactionOps } from './reactionScope';
import '@assets/styles/reactions.css';

export interface ReactionDetailsDialogProps {
  ops: ReactionOps;
  messageId: string;
  /** The message's reactions as shown now. */
  reactions: readonly Reaction[];
  /** The reaction the dialog was opened for. */
  reaction: Reaction;
  emoji: PickedEmoji;
  mayManage: boolean;
  /** Takes the user's own reaction back, as the pill would. */
  onRemoveOwn: () => Promise<boolean>;
  onClose: () => void;
}

type UsersState =
  | { status: 'loading' }
  | { status: 'failed'; text: string }
  | { status: 'ready'; users: { entryKey: string; user: ReactionUser }[] };

function initial(name: string): string {
  return Array.from(name)[0]?.toUpperCase() ?? '';
}

export function ReactionDetailsDialog({
  ops,
  messageId,
  reactions,
  reaction,
  emoji,
  mayManage,
  onRemoveOwn,
  onClose,
}: ReactionDetailsDialogProps) {
  const { t } = useI18n();
  const [reloads, setReloads] = useState(0);
  const [busy, setBusy] = useState(false);
  const [answer, setAnswer] = useState<{ request: string; users: UsersState } | null>(null);
  const key = emojiKey(emoji);
  // Each load is named by the emoji and the reload count; until its answer
  // arrives the list reads as loading.
  const request = `${key}#${reloads}`;
  const users: UsersState = answer?.request === request ? answer.users : { status: 'loading' };

  useEffect(() => {
    let live = true;
    const settle = (state: UsersState) => {
      if (live) setAnswer({ request, users: state });
    };
    ops.details(messageId, requestEmoji(emoji)).then(
      (details) => {
        const entries = Array.isArray(details?.reactions) ? details.reactions : [];
        settle({
          status: 'ready',
          users: entries.flatMap((entry) =>
            (entry.users ?? []).map((user) => ({ entryKey: entry.key, user })),
          ),
        });
      },
      (error: unknown) =>
        settle({ status: 'failed', text: getApiErrorText(error, 'chat.reactionUsersLoadFailed') }),
    );
    return () => {
      live = false;
    };
    // `emoji` is named by `request`; a new object for the same emoji is no reason to reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ops, messageId, request]);

  // The entry as it stands now; it is gone once its last reaction went.
  const live = reactions.find((entry) => matchesEmoji(entry, emoji) && entry.count > 0);
  const name = reaction.customEmoji?.name || reaction.unicodeEmoji || '';
  const count = live?.count ?? 0;

  const run = async (action: () => Promise<boolean>, after: 'reload' | 'close') => {
    setBusy(true);
    const done = await action();
    setBusy(false);
    if (!done) return;
    if (after === 'close') onClose();
    else setReloads((value) => value + 1);
  };

  const removeUser = (user: ReactionUser) =>
    run(() => removeListedReaction(ops, messageId, emoji, user, reactions), 'reload');

  return (
    <Dialog
      className="reaction-details-dialog"
      title={name || 'Tepki detayları'}
      body={live ? `${live.count} tepki` : 'Tepki listesi'}
      onBackdrop={onClose}
      onEscape={onClose}
    >
      <div className="reaction-details-summary">
        <span className="reaction-details-emoji">
          <ReactionGlyph reaction={reaction} />
        </span>
        <strong className="reaction-details-name">
          {name || t('chat.reaction.emojiFallback')}
        </strong>
        <span className="reaction-details-count">{t('chat.reaction.count', { count })}</span>
      </div>
      {live?.reactedByCurrentUser || mayManage ? (
        <div className="reaction-details-actions">
          {live?.reactedByCurrentUser ? (
            <button
              type="button"
              className="shell-button is-ghost reaction-details-remove-own"
              disabled={busy}
              onClick={() => void run(onRemoveOwn, 'reload')}
            >
              {t('chat.reaction.removeOwn')}
            </button>
          ) : null}
          {mayManage ? (
            <button
              type="button"
              className="shell-button is-danger reaction-details-clear"
              disabled={busy}
              onClick={() => void run(() => clearAllReactions(ops, messageId), 'close')}
            >
              {t('chat.reaction.clearAll')}
            </button>
          ) : null}
        </div>
      ) : null}
      <section className="reaction-details-users">
        <h3 className="reaction-details-users-title">{t('chat.reaction.usersTitle')}</h3>
        {users.status === 'loading' ? (
          <p className="reaction-details-note">{t('chat.reaction.usersLoading')}</p>
        ) : users.status === 'failed' ? (
          <p className="reaction-details-note is-error">{users.text}</p>
        ) : users.users.length === 0 ? (
          <p className="reaction-details-note">{t('chat.reaction.usersEmpty')}</p>
        ) : (
          <ul className="reaction-details-list">
            {users.users.map(({ entryKey, user }) => {
              const avatar = loadableAddress(user.avatarUrl);
              return (
                <li
                  key={`${entryKey}:${user.userId}`}
                  className={`reaction-details-user${user.isCurrentUser ? ' is-current-user' : ''}`}
                >
                  <span className="reaction-details-avatar">
                    {avatar ? <img src={avatar} alt="" /> : initial(user.displayName)}
                  </span>
                  <span className="reaction-details-person">
                    <span className="reaction-details-display">{user.displayName}</span>
                    <span className="reaction-details-username">@{user.username}</span>
                  </span>
                  {user.isCurrentUser ? (
                    <button
                      type="button"
                      className="shell-button is-ghost reaction-details-user-remove"
                      disabled={busy}
                      onClick={() => void removeUser(user)}
                    >
                      {t('chat.reaction.remove')}
                    </button>
                  ) : mayManage ? (
                    <button
                      type="button"
                      className="reaction-details-user-remove is-icon"
                      aria-label={t('chat.reaction.remove')}
                      title={t('chat.reaction.remove')}
                      disabled={busy}
                      onClick={() => void removeUser(user)}
                    >
                      ×
                    </button>
                  ) : null}
                </li>
              );
            })}
          </ul>
        )}
      </section>
      <div className="server-dialog-actions">
        <button type="button" className="shell-button is-ghost" onClick={onClose}>
          {t('common.close')}
        </button>
      </div>
    </Dialog>
  );
}
