// The middle column of the social workspace: the selected conversation (or
// the person of a new direct message) with its header, summary strip,
// history and composer.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useI18n } from '../../core/i18n';
import { joinConversation, leaveConversation } from '../../core/realtime';
import { conversationStore, useConversationStore, useWorkspaceStore } from '../../core/stores';
import type { ConversationSummary, SocialContact } from '../../core/types';
import { Avatar } from '../friends/PersonParts';
import { CallButtons } from './CallButtons';
import { conversationActions } from './conversationActions';
import { ConversationComposer } from './ConversationComposer';
import { ConversationHistory, type LeadBlock } from './ConversationHistory';
import { conversationVoice } from './conversationVoice';
import { conversationTitle, otherMember, shortStamp } from './conversationView';
import { PeoplePicker } from './PeoplePicker';
import { RenameGroupDialog } from './RenameGroupDialog';
import { useCurrentUserId } from './useConversationTitle';
import { useFriendContacts } from './useFriendContacts';
import '@assets/styles/conversations.css';

function EmptyCenter() {
  const { t } = useI18n();
  return (
    <section className="conversation-center is-empty">
      <header className="conversation-center-header">
        <div>
          <span className="shell-kicker">{t('social.conversationCenter.kicker')}</span>
          <h2 className="conversation-center-title">{t('social.conversationCenter.title')}</h2>
          <p className="social-note">{t('social.conversationCenter.subtitle')}</p>
        </div>
      </header>
      <div className="center-panel-card">
        <span className="shell-kicker">{t('social.conversationCenter.emptyKicker')}</span>
        <strong>{t('social.conversationCenter.emptyTitle')}</strong>
        <p>{t('social.conversationCenter.emptyBody')}</p>
      </div>
    </section>
  );
}

/** Joins the conversation's hub group and loads it while it is on screen. */
function useOpenConversation(conversationId: string | null): void {
  useEffect(() => {
    if (!conversationId) return;
    let current = true;
    joinConversation(conversationId).catch(() => undefined);
    void conversationActions.openConversation(conversationId, () => current);
    return () => {
      current = false;
      leaveConversation(conversationId).catch(() => undefined);
      if (conversationStore.getState().activeConversationId === conversationId) {
        conversationStore.getState().setActiveConversation(null);
      }
    };
  }, [conversationId]);
}

type Dialog = 'add' | 'rename' | null;

export function ConversationCenter() {
  const { t } = useI18n();
  const selectedId = useWorkspaceStore((state) => state.selectedConversationId);
  const contact = useWorkspaceStore((state) => state.selectedDirectContact);
  const conversationId = selectedId ?? contact?.directConversationId ?? null;
  const summary = useConversationStore((state) =>
    conversationId ? state.summaries[conversationId] : undefined,
  );
  const currentUserId = useCurrentUserId();
  const friends = useFriendContacts();
  const participants = conversationVoice().useParticipants(conversationId);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [adding, setAdding] = useState(false);
  useOpenConversation(conversationId);

  const candidates = useMemo(() => {
    const members = new Set((summary?.members ?? []).map((member) => member.userId));
    return friends.filter((friend) => !members.has(friend.userId));
  }, [friends, summary]);

  if (!conversationId && !contact) return <EmptyCenter />;

  const group = summary?.type === 'group';
  const other = summary && !group ? otherMember(summary, currentUserId) : null;
  const title = centerTitle(summary, contact, currentUserId, t);
  const owner = summary?.members.find((member) => member.userId === currentUserId)?.isOwner;
  const canAdd = summary !== undefined && (!group || owner === true) && candidates.length > 0;
  const canRename = group && owner === true;
  const avatar: ReactNode = group ? (
    <span className="social-avatar" aria-hidden="true">
      GR
    </span>
  ) : (
    <Avatar name={title} avatarUrl={contact?.avatarUrl ?? other?.avatarUrl ?? null} />
  );

  const subtitle = group
    ? t('social.conversationCenter.groupSubtitle', { count: summary.members.length })
    : other
      ? t('social.conversationCenter.directSubtitle', { username: other.username })
      : contact
        ? t('social.conversationCenter.newSubtitle', { username: contact.username })
        : t('social.conversationCenter.defaultSubtitle');

  const placeholder = group
    ? t('social.conversationCenter.composer.group', { title })
    : other
      ? t('social.conversationCenter.composer.direct', { username: other.username })
      : contact
        ? t('social.conversationCenter.composer.new', { username: contact.username })
        : t('social.conversationCenter.composer.default');

  // Both keyed by what they show, so drafts, scroll and typing start afresh.
  const viewKey = conversationId ?? `contact:${contact?.userId ?? ''}`;
  const lead: LeadBlock = {
    avatar,
    title,
    line: group
      ? t('common.membersCount', { count: summary.members.length })
      : other
        ? `@${other.username}`
        : contact
          ? `@${contact.username}`
          : summary
            ? t('social.conversationCenter.directLeadLabel')
            : t('social.conversationCenter.newLeadLabel'),
    body: t(
      group
        ? 'social.conversationCenter.lead.group'
        : summary
          ? 'social.conversationCenter.lead.direct'
          : 'social.conversationCenter.lead.new',
    ),
  };

  return (
    <section
      className="conversation-center"
      data-conversation-id={conversationId ?? undefined}
      data-conversation-type={summary?.type}
    >
      <header className="conversation-center-header">
        {avatar}
        <div className="conversation-center-heading">
          <span className="shell-kicker">
            {t(
              group
                ? 'social.conversationCenter.groupConversation'
                : 'social.conversationCenter.directMessage',
            )}
          </span>
          <h2 className="conversation-center-title">{title}</h2>
          <p className="social-note">{subtitle}</p>
        </div>
        <div className="conversation-center-tools">
          <span className="conversation-chip">
            {t(
              group
                ? 'social.conversationCenter.groupTypeChip'
                : 'social.conversationCenter.directTypeChip',
            )}
          </span>
          {summary && participants.length > 0 && (
            <span className="conversation-chip">
              {t('social.inbox.inVoiceCount', { count: participants.length })}
            </span>
          )}
          {summary?.lastMessageAt && (
            <span className="conversation-chip">
              {t('social.friendsCenter.lastMessageAt', {
                value: shortStamp(summary.lastMessageAt),
              })}
            </span>
          )}
          {summary && <CallButtons summary={summary} />}
          {canAdd && (
            <button
              type="button"
              className="shell-button is-ghost"
              onClick={() => setDialog('add')}
            >
              {t('social.actions.addPeople')}
            </button>
          )}
          {canRename && (
            <button
              type="button"
              className="shell-button is-ghost"
              onClick={() => setDialog('rename')}
            >
              {t('social.actions.renameGroup')}
            </button>
          )}
        </div>
      </header>

      <div className="conversation-summary-strip">
        <p className="social-note">
          {t(
            !summary
              ? 'social.conversationCenter.summary.new'
              : group
                ? 'social.conversationCenter.summary.group'
                : 'social.conversationCenter.summary.direct',
          )}
        </p>
        <div className="social-safety-note">
          <strong>{t('social.conversationCenter.safeChatLabel')}</strong>
          <p>{t('social.conversationCenter.safeChatBody')}</p>
        </div>
        <div className="conversation-pills">
          {summary
            ? summary.members.map((member) => (
                <span
                  key={member.userId}
                  className="conversation-pill"
                  data-user-id={member.userId}
                >
                  {member.displayName}
                  {member.isOwner && group ? t('social.conversationCenter.ownerSuffix') : ''}
                </span>
              ))
            : contact && <span className="conversation-pill">{contact.sharedServerLabel}</span>}
        </div>
        {summary && (
          <div className="conversation-pills is-voice">
            {participants.length === 0 ? (
              <span className="social-note">{t('social.conversationCenter.noActiveVoice')}</span>
            ) : (
              participants.map((participant) => (
                <span key={participant.userId} className="conversation-pill">
                  {participant.displayName}
                  {participant.isMuted ? t('social.conversationCenter.mutedSuffix') : ''}
                </span>
              ))
            )}
          </div>
        )}
      </div>

      <ConversationHistory
        key={`history:${viewKey}`}
        conversationId={conversationId}
        currentUserId={currentUserId}
        lead={lead}
      />
      <ConversationComposer
        key={`composer:${viewKey}`}
        conversationId={conversationId}
        contact={contact}
        placeholder={placeholder}
      />

      {dialog === 'add' && summary && (
        <PeoplePicker
          title={t(
            group
              ? 'social.conversationCenter.modal.groupAddMembersTitle'
              : 'social.conversationCenter.modal.directToGroupTitle',
          )}
          description={t(
            group
              ? 'social.conversationCenter.modal.groupAddMembersDescription'
              : 'social.conversationCenter.modal.directToGroupDescription',
          )}
          confirmLabel={t(
            group
              ? 'social.conversationCenter.modal.groupAddMembersConfirm'
              : 'social.conversationCenter.modal.directToGroupConfirm',
          )}
          contacts={candidates}
          initialName={group ? (summary.name ?? '') : ''}
          submitting={adding}
          onClose={() => setDialog(null)}
          onConfirm={(userIds, name) => {
            setAdding(true);
            void conversationActions.addMembers(summary, userIds, name).then((done) => {
              setAdding(false);
              if (done) setDialog(null);
            });
          }}
        />
      )}
      {dialog === 'rename' && summary && (
        <RenameGroupDialog
          initialName={summary.name ?? ''}
          onClose={() => setDialog(null)}
          onRename={(name) => conversationActions.rename(summary.id, name)}
        />
      )}
    </section>
  );
}

function centerTitle(
  summary: ConversationSummary | undefined,
  contact: SocialContact | null,
  currentUserId: string | null,
  t: (key: string) => string,
): string {
  if (!summary) return contact?.displayName ?? t('social.conversationCenter.newConversation');
  const title = conversationTitle(summary, currentUserId);
  if (title) return title;
  if (summary.type === 'group') return t('social.conversationCenter.groupConversation');
  return contact?.displayName ?? t('social.conversationCenter.directConversation');
}
