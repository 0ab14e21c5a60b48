import { useI18n } from '../../core/i18n';
import { serverDialogStore } from './dialogStore';

/** Shown when the user has no server at all. */
export function ServerEmptyState() {
  const { t } = useI18n();
  return (
    <section className="server-empty-state">
      <span className="server-dialog-kicker">{t('empty.kicker')}</span>
      <span className="server-empty-plus" aria-hidden="true">
        +
      </span>
      <h2 className="server-empty-title">{t('empty.title')}</h2>
      <p className="server-empty-body">{t('empty.body')}</p>
      <button
        type="button"
        className="shell-button"
        onClick={() => serverDialogStore.getState().openAddServer()}
      >
        {t('empty.addServer')}
      </button>
    </section>
  );
}
