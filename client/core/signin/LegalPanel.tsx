import { useEffect } from 'react';
import type { LegalDocument } from '../api/models';
import { useI18n } from '../i18n';
import type { AcceptedVersions } from './signInForm';

interface LegalPanelProps {
  documents: readonly LegalDocument[];
  loading: boolean;
  error: string | null;
  accepted: AcceptedVersions;
  onToggle: (document: LegalDocument, checked: boolean) => void;
  onOpen: (document: LegalDocument) => void;
}

/** The agreements the user must accept to register. */
export function LegalPanel({
  documents,
  loading,
  error,
  accepted,
  onToggle,
  onOpen,
}: LegalPanelProps) {
  const { t } = useI18n();
  return (
    <section className="auth-legal-panel" aria-busy={loading}>
      <div className="auth-legal-head">
        <h3>{t('login.legal.title')}</h3>
        <p>{t('login.legal.subtitle')}</p>
      </div>
      {loading ? <p className="auth-legal-status">{t('login.legal.loading')}</p> : null}
      {error ? (
        <p className="field-error" role="alert">
          {error}
        </p>
      ) : null}
      {documents.map((document) => {
        const inputId = `auth-legal-${document.slug}`;
        return (
          <div className="auth-legal-item" key={document.slug}>
            <input
              id={inputId}
              type="checkbox"
              checked={accepted[document.slug] === document.version}
              onChange={(event) => onToggle(document, event.target.checked)}
            />
            <div className="auth-legal-copy">
              <label htmlFor={inputId}>{document.title}</label>
              <p>{document.summary}</p>
              <span className="auth-legal-version">
                {t('login.legal.version', { value: document.updatedAt })}
              </span>
            </div>
            <button type="button" className="ghost-button-inline" onClick={() => onOpen(document)}>
              {t('login.legal.open')}
            </button>
          </div>
        );
      })}
    </section>
  );
}

interface LegalReaderProps {
  document: LegalDocument;
  onClose: () => void;
}

/** The full text of one agreement, in a modal; a click outside it closes it. */
export function LegalReader({ document, onClose }: LegalReaderProps) {
  const { t } = useI18n();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div
      className="auth-legal-modal-shell"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="auth-legal-modal" role="dialog" aria-modal="true" aria-label={document.title}>
        <span className="auth-pill">{document.eyebrow}</span>
        <h3>{document.title}</h3>
        <p className="auth-legal-summary">{document.summary}</p>
        <span className="auth-legal-version">
          {t('login.legal.version', { value: document.updatedAt })}
        </span>
        <div className="auth-legal-sections">
          {document.sections.map((section, index) => (
            <section key={index}>
              <h4>{section.title}</h4>
              {section.paragraphs.map((paragraph, paragraphIndex) => (
                <p key={paragraphIndex}>{paragraph}</p>
              ))}
              {section.bullets && section.bullets.length > 0 ? (
                <ul>
                  {section.bullets.map((bullet, bulletIndex) => (
                    <li key={bulletIndex}>{bullet}</li>
                  ))}
                </ul>
              ) : null}
            </section>
          ))}
        </div>
        <button type="button" className="ghost-button-inline" onClick={onClose}>
          {t('common.close')}
        </button>
      </div>
    </div>
  );
}
