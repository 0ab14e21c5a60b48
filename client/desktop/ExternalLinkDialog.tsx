import { useState } from 'react';
import '@assets/styles/desktop.css';
import { useI18n } from '../core/i18n';
import { toast } from '../core/stores/toastStore';
import { linkOpenStore, openExternalLink, useLinkOpenStore } from './externalLinks';

/** Confirms a web address before it opens in the system's browser. */
export function ExternalLinkDialog() {
  const { t } = useI18n();
  const pendingLink = useLinkOpenStore((state) => state.pendingLink);
  const [opening, setOpening] = useState(false);
  if (!pendingLink) return null;

  const name = pendingLink.title ?? pendingLink.host ?? t('externalLink.modal.defaultTitle');
  const cancel = () => linkOpenStore.getState().clearPendingLink();
  const open = async () => {
    setOpening(true);
    try {
      await openExternalLink(pendingLink.url);
      linkOpenStore.getState().clearPendingLink();
    } catch (error) {
      console.warn('[app] opening an external link failed', error);
      toast.error(t('externalLink.error.openFailed'));
    } finally {
      setOpening(false);
    }
  };

  return (
    <div
      className="modal-backdrop external-link-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget && !opening) cancel();
      }}
    >
      <div
        className="modal-shell external-link-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="external-link-modal-title"
      >
        <header className="modal-header external-link-modal-header">
          <span className="external-link-modal-kicker">{t('externalLink.modal.kicker')}</span>
          <h2 id="external-link-modal-title" className="external-link-modal-title">
            {t('externalLink.modal.title')}
          </h2>
          <p className="external-link-modal-body">{t('externalLink.modal.body')}</p>
        </header>
        <div className="external-link-modal-card">
          <span className="external-link-modal-icon" aria-hidden="true">
            🌐
          </span>
          <div className="external-link-modal-details">
            <strong className="external-link-modal-name" title={name}>
              {name}
            </strong>
            {pendingLink.host && (
              <span className="external-link-modal-host">{pendingLink.host}</span>
            )}
            <code className="external-link-modal-url" title={pendingLink.url}>
              {pendingLink.url}
            </code>
          </div>
          <span className="external-link-modal-launch" aria-hidden="true">
            ↗
          </span>
        </div>
        <div className="external-link-modal-actions">
          <button
            type="button"
            className="external-link-modal-cancel"
            onClick={cancel}
            disabled={opening}
          >
            {t('common.cancel')}
          </button>
          <button
            type="button"
            className="external-link-modal-open"
            onClick={() => void open()}
            disabled={opening}
          >
            {opening ? t('externalLink.modal.opening') : t('externalLink.modal.open')}
          </button>
        </div>
      </div>
    </div>
  );
}
