// Choosing friends for a new group or for an existing conversation, with an
// optional group name.
import { useState } from 'react';
import { compareText } from '../../core/i18n/format';
import { useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';
import type { SocialContact } from '../../core/types';
import { Avatar } from '../friends/PersonParts';

export const GROUP_NAME_LIMIT = 64;

export interface PeoplePickerProps {
  title: string;
  description: string;
  confirmLabel: string;
  contacts: SocialContact[];
  initialName?: string;
  submitting: boolean;
  onClose: () => void;
  /** The ticked ids in the order ticked, and the trimmed name. */
  onConfirm: (userIds: string[], name: string) => void;
}

export function PeoplePicker({
  title,
  description,
  confirmLabel,
  contacts,
  initialName = '',
  submitting,
  onClose,
  onConfirm,
}: PeoplePickerProps) {
  const { t } = useI18n();
  const [name, setName] = useState(initialName);
  const [ticked, setTicked] = useState<string[]>([]);
  const ordered = [...contacts].sort((a, b) => compareText(a.displayName, b.displayName));
  const close = submitting ? undefined : onClose;

  const toggle = (userId: string) =>
    setTicked((held) =>
      held.includes(userId) ? held.filter((id) => id !== userId) : [...held, userId],
    );

  return (
    <Dialog
      className="people-picker"
      kicker={t('social.groupPicker.kicker')}
      title={title}
      body={description}
      onBackdrop={close}
      onEscape={close}
    >
      <form
        className="server-dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (ticked.length === 0 || submitting) return;
          onConfirm(ticked, name.trim());
        }}
      >
        <label className="server-dialog-field">
          <span className="shell-kicker">{t('social.groupPicker.optionalKicker')}</span>
          <span>{t('social.groupPicker.nameTitle')}</span>
          <input
            className="server-dialog-input"
            value={name}
            maxLength={GROUP_NAME_LIMIT}
            placeholder={t('social.groupPicker.namePlaceholder')}
            disabled={submitting}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <span className="conversation-chip">
          {t('social.groupPicker.selectedCount', { count: ticked.length })}
        </span>
        <section className="people-picker-list">
          <span className="shell-kicker">{t('social.groupPicker.friendsKicker')}</span>
          <h3 className="social-section-title">{t('social.groupPicker.peopleTitle')}</h3>
          {ordered.length === 0 ? (
            <p className="social-note">{t('social.groupPicker.empty')}</p>
          ) : (
            ordered.map((contact) => (
              <label
                key={contact.userId}
                className="people-picker-row"
                data-user-id={contact.userId}
              >
                <Avatar name={contact.displayName} avatarUrl={contact.avatarUrl} />
                <span className="people-picker-names">
                  <strong>{contact.displayName}</strong>
                  <span className="social-card-handle">@{contact.username}</span>
                  <span className="social-note">{contact.sharedServerLabel}</span>
                </span>
                <input
                  type="checkbox"
                  aria-label={contact.displayName}
                  checked={ticked.includes(contact.userId)}
                  disabled={submitting}
                  onChange={() => toggle(contact.userId)}
                />
              </label>
            ))
          )}
        </section>
        <div className="server-dialog-actions">
          <button
            type="button"
            className="shell-button is-ghost"
            disabled={submitting}
            onClick={onClose}
          >
            {t('common.cancel')}
          </button>
          <button
            type="submit"
            className="shell-button"
            disabled={ticked.length === 0 || submitting}
          >
            {submitting ? t('social.groupPicker.saving') : confirmLabel}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
