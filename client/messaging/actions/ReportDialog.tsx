// The report form for one message, in a channel or a conversation.
import { useState } from 'react';
import { useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';
import '@assets/styles/message-actions.css';
import { REPORT_REASON_LIMIT, submitReport, type ReportCall } from './reporting';

export interface ReportDialogProps {
  report: ReportCall;
  onClose: () => void;
}

export function ReportDialog({ report, onClose }: ReportDialogProps) {
  const { t } = useI18n();
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);

  const submit = async () => {
    if (sending) return;
    setSending(true);
    const done = await submitReport(report, text);
    setSending(false);
    if (done) onClose();
  };

  return (
    <Dialog
      className="report-dialog"
      kicker={t('chat.report.kicker')}
      title={t('chat.report.title')}
      body={t('chat.report.body')}
      onBackdrop={sending ? undefined : onClose}
      onEscape={sending ? undefined : onClose}
    >
      <form
        className="server-dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label className="server-dialog-field">
          <span>{t('chat.report.reasonLabel')}</span>
          <textarea
            className="server-dialog-input report-dialog-reason"
            value={text}
            maxLength={REPORT_REASON_LIMIT}
            placeholder={t('chat.report.placeholder')}
            disabled={sending}
            autoFocus
            onChange={(event) => setText(event.target.value)}
          />
        </label>
        <div className="server-dialog-actions">
          <button
            type="button"
            className="shell-button is-ghost"
            disabled={sending}
            onClick={onClose}
          >
            {t('common.cancel')}
          </button>
          <button type="submit" className="shell-button report-dialog-submit" disabled={sending}>
            {t(sending ? 'chat.report.submitting' : 'chat.report.submit')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
