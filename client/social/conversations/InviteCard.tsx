// A server invite sent in a conversation: the server, its size and whether
// the invite still works, with a button that joins (or opens) the server.
import { useEffect, useState } from 'react';
import { useI18n } from '../../core/i18n';
import { useShellNavigation } from '../../core/shell/regions';
import { useServerStore } from '../../core/stores';
import { serverInitials } from './conversationView';
import {
  cachedInvite,
  closedReason,
  inviteStatus,
  lookUpInvite,
  markInviteClosed,
  type InviteLookup,
  type InviteStatus,
} from './inviteDetails';

const STATUS_KEYS: Record<InviteStatus, string> = {
  expired: 'social.inviteCard.expired',
  usedUp: 'social.inviteCard.maxUsesReached',
  temporary: 'social.inviteCard.temporary',
  permanent: 'social.inviteCard.permanent',
};

type CardState = { kind: 'loading' } | { kind: 'unavailable' } | InviteLookup;

/** The lookup of one code; the card is keyed by its code, so the code never changes here. */
function useInviteLookup(code: string): [CardState, (next: CardState) => void] {
  const [state, setState] = useState<CardState>(() => cachedInvite(code) ?? { kind: 'loading' });
  useEffect(() => {
    if (cachedInvite(code)) return;
    let current = true;
    lookUpInvite(code).then(
      (lookup) => current && setState(lookup),
      () => current && setState({ kind: 'unavailable' }),
    );
    return () => {
      current = false;
    };
  }, [code]);
  return [state, setState];
}

export function InviteCard({ code }: { code: string }) {
  const { t } = useI18n();
  const navigation = useShellNavigation();
  const [state, setState] = useInviteLookup(code);
  const [joining, setJoining] = useState(false);
  const details = state.kind === 'details' ? state.details : null;
  const isMember = useServerStore((store) =>
    details ? store.servers.some((server) => server.id === details.serverId) : false,
  );

  if (state.kind === 'loading') {
    return (
      <div className="invite-card is-loading" data-invite-code={code}>
        {t('social.inviteCard.loading')}
      </div>
    );
  }
  if (state.kind === 'unavailable') {
    return (
      <div className="invite-card is-unavailable" data-invite-code={code}>
        <span className="shell-kicker">{t('social.inviteCard.kicker')}</span>
        <p className="invite-card-status">{t('social.inviteCard.unavailable')}</p>
      </div>
    );
  }

  const status = inviteStatus(state);
  const closed = status === 'expired' || status === 'usedUp';
  const join = async () => {
    setJoining(true);
    try {
      await navigation.joinByInviteCode(code);
    } catch (error) {
      const reason = closedReason(error);
      if (reason) setState(markInviteClosed(code, reason));
    } finally {
      setJoining(false);
    }
  };

  return (
    <div className={`invite-card${closed ? ' is-unavailable' : ''}`} data-invite-code={code}>
      <span className="shell-kicker">{t('social.inviteCard.kicker')}</span>
      <div className="invite-card-server">
        {details && (
          <span className="social-avatar" aria-hidden="true">
            {details.serverIconUrl ? (
              <img src={details.serverIconUrl} alt="" draggable={false} />
            ) : (
              serverInitials(details.serverName)
            )}
          </span>
        )}
        <span className="invite-card-names">
          {details && <strong className="invite-card-name">{details.serverName}</strong>}
          {details && (
            <span className="social-note">
              {t('common.membersCount', { count: details.memberCount })}
            </span>
          )}
          <span className="invite-card-status">{t(STATUS_KEYS[status])}</span>
        </span>
      </div>
      <button
        type="button"
        className="shell-button invite-card-button"
        disabled={joining || closed}
        onClick={() => void join()}
      >
        {joining
          ? t('social.inviteCard.opening')
          : t(isMember ? 'social.actions.open' : 'social.actions.join')}
      </button>
    </div>
  );
}
