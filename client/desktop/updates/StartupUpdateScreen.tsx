import '@assets/styles/startup-update.css';
import { useI18n } from '../../core/i18n';
import type { UpdateScreenProps } from '../../core/shell/regions';

/** The start-up screen that holds the application while an update is checked or installed. */
export function StartupUpdateScreen({ state, onRetry, onSkip }: UpdateScreenProps) {
  const { t } = useI18n();
  let title: string;
  if (state.phase === 'checking') title = t('app.updater.prepareTitle');
  else if (state.phase === 'error') title = t('app.updater.errorTitle');
  else {
    title = t('app.updater.installingTitle') + (state.version ? ` · v${state.version}` : '');
  }

  const percent = state.progress === null ? null : Math.round(state.progress * 100);
  let meta: string;
  if (state.phase === 'checking') meta = t('app.updater.metaChecking');
  else if (state.phase === 'error') meta = t('app.updater.metaError');
  else if (percent === null) meta = t('app.updater.metaPreparing');
  else meta = t('app.updater.metaProgress', { value: percent });

  return (
    <section className="startup-update-screen" aria-live="polite">
      <div className="startup-update-card">
        <span className="desktop-titlebar-mark startup-update-logo" aria-hidden="true">
          <span className="desktop-titlebar-mark-core" />
          <span className="desktop-titlebar-mark-orbit desktop-titlebar-mark-orbit-a" />
          <span className="desktop-titlebar-mark-orbit desktop-titlebar-mark-orbit-b" />
        </span>
        <h1 className="startup-update-title">{title}</h1>
        <p className="startup-update-detail">{state.detail}</p>
        <div
          className="startup-update-progress"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent ?? undefined}
        >
          <div
            className={
              percent === null
                ? 'startup-update-progress-fill is-indeterminate'
                : 'startup-update-progress-fill'
            }
            style={percent === null ? undefined : { width: `${Math.max(8, percent)}%` }}
          />
        </div>
        <p className="startup-update-meta">{meta}</p>
        {state.phase !== 'downloading' && (
          <div className="startup-update-actions">
            {state.phase === 'error' && (
              <button type="button" className="shell-button" onClick={onRetry}>
                {t('common.retry')}
              </button>
            )}
            <button type="button" className="shell-button is-ghost" onClick={onSkip}>
              {t('app.updater.skip')}
            </button>
          </div>
        )}
      </div>
    </section>
  );
}
