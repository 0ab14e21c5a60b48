// The buttons that answer or withdraw a pending request, shared by the search
// results and the request lists.
import { useI18n } from '../../core/i18n';
import { actionKey, type FriendActions } from './friendActions';

export function AcceptReject({
  friendshipId,
  userId,
  actions,
  busyKey,
}: {
  friendshipId: string;
  userId: string;
  actions: FriendActions;
  busyKey: string | null;
}) {
  const { t } = useI18n();
  const accepting = busyKey === actionKey('accept', friendshipId);
  return (
    <>
      <button
        type="button"
        className="shell-button"
        disabled={accepting}
        onClick={() => void actions.acceptRequest(friendshipId, userId)}
      >
        {t(accepting ? 'social.actions.accepting' : 'social.actions.accept')}
      </button>
      <button
        type="button"
        className="shell-button is-ghost"
        disabled={busyKey === actionKey('reject', friendshipId)}
        onClick={() => void actions.rejectRequest(friendshipId)}
      >
        {t('social.actions.reject')}
      </button>
    </>
  );
}

export function WithdrawButton({
  friendshipId,
  actions,
  busyKey,
}: {
  friendshipId: string;
  actions: FriendActions;
  busyKey: string | null;
}) {
  const { t } = useI18n();
  const busy = busyKey === actionKey('cancel', friendshipId);
  return (
    <button
      type="button"
      className="shell-button is-ghost"
      disabled={busy}
      onClick={() => void actions.cancelRequest(friendshipId)}
    >
      {t(busy ? 'social.actions.cancelling' : 'social.actions.cancel')}
    </button>
  );
}
