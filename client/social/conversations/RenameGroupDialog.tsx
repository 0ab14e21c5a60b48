// Renaming a group, offered to its owner.
import { useState } from 'react';
import { useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';
import { GROUP_NAME_LIMIT } from './PeoplePicker';

export interface RenameGroupDialogProps {
  initialName: string;
  onClose: () => void;
  /** Resolves true when the name was saved. */
  onRename: (name: string) => Promise<boolean>;
}

export function RenameGroupDialog({ initialName, onClose, onRename }: RenameGroupDialogProps) {
  const { t } = useI18n();
  const [name, setName] = useState(initialName);
  const [saving, setSaving] = useState(false);
  const trimmed = name.trim();
  const close = saving ? undefined : onClose;

  return (
    <Dialog
      className="rename-group-dialog"
      kicker={t('social.rename.kicker')}
      title={t('social.rename.title')}
      body={t('social.rename.body')}
      onBackdrop={close}
      onEscape={close}
    >
      <form
        className="server-dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (trimmed === '' || saving) return;
          setSaving(true);
          void onRename(trimmed).then((saved) => {
            setSaving(false);
            if (saved) onClose();
          });
        }}
      >
        <label className="server-dialog-field">
          <span className="shell-kicker">{t('social.rename.headingKicker')}</span>
          <span>{t('social.rename.heading')}</span>
          <input
            className="server-dialog-input"
            value={name}
            maxLength={GROUP_NAME_LIMIT}
            placeholder={t('social.rename.placeholder')}
            disabled={saving}
            autoFocus
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <div className="server-dialog-actions">
          <button
            type="button"
            className="shell-button is-ghost"
            disabled={saving}
            onClick={onClose}
          >
            {t('common.cancel')}
          </button>
          <button type="submit" className="shell-button" disabled={trimmed === '' || saving}>
            {t(saving ? 'social.rename.saving' : 'social.rename.submit')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
