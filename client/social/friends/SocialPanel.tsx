// The right-hand panel of the social workspace: search, pending requests,
// new groups, safety notes and the person in focus.
import '@assets/styles/social.css';
import { useI18n } from '../../core/i18n';
import { shellPageStore } from '../../core/shell/pageStore';
import { SectionHeading } from './PersonParts';
import { IncomingRequests, OutgoingRequests } from './RequestSections';
import { SearchSection } from './SearchSection';
import { SelectedPerson } from './SelectedPerson';
import { useFriendActions } from './useFriendActions';

function SafetyNote({ label, body }: { label: string; body: string }) {
  return (
    <div className="social-safety-note">
      <strong>{label}</strong>
      <p>{body}</p>
    </div>
  );
}

export function SocialPanel() {
  const { t } = useI18n();
  const actions = useFriendActions();
  return (
    <div className="social-panel">
      <header className="social-panel-header">
        <span className="shell-kicker">{t('social.conversationPanel.kicker')}</span>
        <h2 className="social-panel-title">{t('social.conversationPanel.title')}</h2>
        <p className="social-note">{t('social.conversationPanel.subtitle')}</p>
      </header>

      <section className="social-section social-new-group">
        <SectionHeading
          kicker={t('social.conversationPanel.quickActionKicker')}
          title={t('social.conversationPanel.newGroupTitle')}
        />
        <button
          type="button"
          className="shell-button"
          onClick={() => shellPageStore.getState().setGroupDialogOpen(true)}
        >
          {t('social.actions.createGroup')}
        </button>
        <p className="social-note">{t('social.conversationPanel.newGroupBody')}</p>
      </section>

      <section className="social-section social-safety">
        <SectionHeading
          kicker={t('social.conversationPanel.safetyKicker')}
          title={t('social.conversationPanel.safetyTitle')}
        />
        <SafetyNote
          label={t('social.conversationPanel.safetyPrivacyLabel')}
          body={t('social.conversationPanel.safetyPrivacyBody')}
        />
        <SafetyNote
          label={t('social.conversationPanel.safetyModerationLabel')}
          body={t('social.conversationPanel.safetyModerationBody')}
        />
      </section>

      <SearchSection actions={actions} />
      <IncomingRequests actions={actions} />
      <OutgoingRequests actions={actions} />
      <SelectedPerson actions={actions} />
    </div>
  );
}
