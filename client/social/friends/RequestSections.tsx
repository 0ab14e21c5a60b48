// Pending friend requests, incoming and outgoing, each list shown only when
// it holds any.
import { formatDateTime, useI18n } from '../../core/i18n';
import { presenceDisplay, type FriendRequest } from '../../core/types';
import { useFriendsStore } from '../../core/stores';
import { useFriendActionStore, type FriendActions } from './friendActions';
import { Avatar, SectionHeading } from './PersonParts';
import { AcceptReject, WithdrawButton } from './RequestButtons';

const REQUEST_TIME: Intl.DateTimeFormatOptions = {
  day: 'numeric',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
};

function RequestCard({
  request,
  direction,
  children,
}: {
  request: FriendRequest;
  direction: 'incoming' | 'outgoing';
  children: React.ReactNode;
}) {
  const { t, locale } = useI18n();
  const { user } = request;
  const presence = presenceDisplay(user.status);
  return (
    <li
      className={`social-card social-request-card is-${direction}`}
      data-friendship-id={request.friendshipId}
      data-user-id={user.userId}
    >
      <Avatar name={user.displayName} avatarUrl={user.avatarUrl} />
      <div className="social-card-text">
        <strong className="social-card-name">{user.displayName}</strong>
        <span className="social-card-handle">@{user.username}</span>
        <span className="social-card-meta">
          <span className="social-presence" style={{ color: presence.color }}>
            {t(presence.key)}
          </span>
          {' / '}
          {formatDateTime(request.createdAt, REQUEST_TIME, locale)}
        </span>
      </div>
      <div className="social-card-actions">{children}</div>
    </li>
  );
}

export function IncomingRequests({ actions }: { actions: FriendActions }) {
  const { t } = useI18n();
  const requests = useFriendsStore((state) => state.incomingRequests);
  const busyKey = useFriendActionStore((state) => state.busyKey);
  if (requests.length === 0) return null;
  return (
    <section className="social-section social-incoming">
      <SectionHeading
        kicker={t('social.conversationPanel.incomingKicker')}
        title={t('social.conversationPanel.incomingCount', { count: requests.length })}
      />
      <ul className="social-card-list">
        {requests.map((request) => (
          <RequestCard key={request.friendshipId} request={request} direction="incoming">
            <AcceptReject
              friendshipId={request.friendshipId}
              userId={request.user.userId}
              actions={actions}
              busyKey={busyKey}
            />
          </RequestCard>
        ))}
      </ul>
    </section>
  );
}

export function OutgoingRequests({ actions }: { actions: FriendActions }) {
  const { t } = useI18n();
  const requests = useFriendsStore((state) => state.outgoingRequests);
  const busyKey = useFriendActionStore((state) => state.busyKey);
  if (requests.length === 0) return null;
  return (
    <section className="social-section social-outgoing">
      <SectionHeading
        kicker={t('social.conversationPanel.outgoingKicker')}
        title={t('social.conversationPanel.outgoingCount', { count: requests.length })}
      />
      <ul className="social-card-list">
        {requests.map((request) => (
          <RequestCard key={request.friendshipId} request={request} direction="outgoing">
            <span className="social-chip">{t('social.state.pending')}</span>
            <WithdrawButton
              friendshipId={request.friendshipId}
              actions={actions}
              busyKey={busyKey}
            />
          </RequestCard>
        ))}
      </ul>
    </section>
  );
}
