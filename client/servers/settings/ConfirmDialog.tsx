// A modal yes/no question with the given text, for deleting roles and emojis.
import { useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';

export function ConfirmDialog({
  text,
  confirmLabel,
  onConfirm,
  onCancel,
}: {
  text: string;
  confirmLabel: string;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const { t } = useI18n();
  return (
    <Dialog className="settings-confirm" title={text} onBackdrop={onCancel} onEscape={onCancel}>
      <div className="server-dialog-actions">
        <button type="button" className="shell-button is-ghost" onClick={onCancel}>
          {t('common.cancel')}
        </button>
        <button type="button" className="shell-button is-danger" onClick={onConfirm}>
          {confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}
