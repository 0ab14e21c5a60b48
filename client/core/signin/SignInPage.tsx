import '@assets/styles/signin.css';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { authApi } from '../api/endpoints/auth';
import { legalApi } from '../api/endpoints/legal';
import { getApiErrorText } from '../api/errorText';
import type { LegalDocument } from '../api/models';
import { useI18n } from '../i18n';
import { authStore } from '../session/authStore';
import type { SessionGrant } from '../session/storedSession';
import { CLIENT_VERSION } from './clientVersion';
import { LegalPanel, LegalReader } from './LegalPanel';
import {
  checkRegistration,
  DISPLAY_NAME_MAX_LENGTH,
  EMPTY_FIELDS,
  fieldsAfterModeSwitch,
  PASSWORD_MIN_LENGTH,
  requiredDocuments,
  USERNAME_MAX_LENGTH,
  USERNAME_MIN_LENGTH,
  USERNAME_PATTERN,
  withAcceptance,
  type AcceptedVersions,
  type SignInFields,
  type SignInMode,
} from './signInForm';

export interface SignInPageProps {
  /** Called after the session is stored. */
  onSignedIn?: () => void;
  /** The client version shown in the card head. */
  appVersion?: string;
}

const FEATURES = [
  { number: '01', key: 'security' },
  { number: '02', key: 'chat' },
  { number: '03', key: 'voice' },
] as const;

/** The page shown while no one is signed in: sign-in and registration. */
export function SignInPage({ onSignedIn, appVersion = CLIENT_VERSION }: SignInPageProps) {
  const { t } = useI18n();
  const [mode, setMode] = useState<SignInMode>('login');
  const [fields, setFields] = useState<SignInFields>(EMPTY_FIELDS);
  const [formError, setFormError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [documents, setDocuments] = useState<LegalDocument[] | null>(null);
  const [legalLoading, setLegalLoading] = useState(false);
  const [legalError, setLegalError] = useState<string | null>(null);
  const [accepted, setAccepted] = useState<AcceptedVersions>({});
  const [openDocument, setOpenDocument] = useState<LegalDocument | null>(null);
  const legalLoadRunning = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The agreements load once, the first time registration is shown; a failed
  // load is tried again the next time registration mode is entered.
  useEffect(() => {
    if (mode !== 'register' || documents !== null || legalLoadRunning.current) return;
    legalLoadRunning.current = true;
    setLegalLoading(true);
    legalApi
      .getCatalog()
      .then(
        (catalog) => {
          if (mounted.current) setDocuments(catalog.documents);
        },
        (error: unknown) => {
          if (mounted.current)
            setLegalError(getApiErrorText(error, 'login.error.legalUnavailable'));
        },
      )
      .finally(() => {
        legalLoadRunning.current = false;
        if (mounted.current) setLegalLoading(false);
      });
  }, [mode, documents]);

  const isRegister = mode === 'register';

  function setField(name: keyof SignInFields, value: string) {
    setFields((current) => ({ ...current, [name]: value }));
  }

  function switchMode() {
    setMode(isRegister ? 'login' : 'register');
    setFormError(null);
    setLegalError(null);
    setOpenDocument(null);
    setAccepted({});
    setFields(fieldsAfterModeSwitch);
  }

  async function requestGrant(): Promise<SessionGrant | null> {
    if (!isRegister) return authApi.login(fields.identifier, fields.password);
    const check = checkRegistration(documents, legalLoading, accepted);
    if (!check.ok) {
      setFormError(t(check.errorKey));
      return null;
    }
    return authApi.register({
      username: fields.username,
      displayName: fields.displayName,
      email: fields.email,
      password: fields.password,
      acceptedLegalDocuments: check.accepted,
    });
  }

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (submitting) return;
    setFormError(null);
    setSubmitting(true);
    try {
      const grant = await requestGrant();
      if (!grant) return;
      authStore.getState().setAuth(grant.user, grant.accessToken, grant.refreshToken);
      onSignedIn?.();
    } catch (error) {
      if (mounted.current) setFormError(getApiErrorText(error, 'login.error.generic'));
    } finally {
      if (mounted.current) setSubmitting(false);
    }
  }

  const submitLabel = submitting
    ? t('login.submit.loading')
    : isRegister
      ? t('login.submit.register')
      : t('login.submit.login');

  return (
    <div className="auth-layout">
      <section className="auth-hero">
        <div className="auth-brand">
          <span className="auth-brand-mark" aria-hidden="true">
            NS
          </span>
          <div className="auth-brand-copy">
            <p>{t('login.hero.product')}</p>
            <h1>Murvane</h1>
          </div>
        </div>
        <h2 className="auth-hero-title">{t('login.hero.title')}</h2>
        <p className="auth-hero-body">{t('login.hero.body')}</p>
        <div className="auth-feature-grid">
          {FEATURES.map((feature) => (
            <article className="auth-feature" key={feature.key}>
              <span className="auth-feature-number">{feature.number}</span>
              <h3>{t(`login.hero.feature.${feature.key}.title`)}</h3>
              <p>{t(`login.hero.feature.${feature.key}.body`)}</p>
            </article>
          ))}
        </div>
      </section>

      <section className="auth-card">
        <header className="auth-card-head">
          <span className="auth-pill">
            {isRegister ? t('login.mode.register') : t('login.mode.welcomeBack')}
          </span>
          <span className="auth-meta">v{appVersion}</span>
        </header>
        <h2 className="auth-card-title">
          {isRegister ? t('login.title.register') : t('login.title.login')}
        </h2>
        <p className="auth-card-subtitle">
          {isRegister ? t('login.subtitle.register') : t('login.subtitle.login')}
        </p>

        <form className="auth-form" onSubmit={(event) => void submit(event)}>
          {isRegister ? (
            <>
              <div className="field-stack">
                <label className="field-label" htmlFor="auth-username">
                  {t('login.field.username')}
                </label>
                <input
                  id="auth-username"
                  className="field-input"
                  name="username"
                  value={fields.username}
                  onChange={(event) => setField('username', event.target.value.toLowerCase())}
                  required
                  minLength={USERNAME_MIN_LENGTH}
                  maxLength={USERNAME_MAX_LENGTH}
                  pattern={USERNAME_PATTERN}
                  placeholder={t('login.placeholder.username')}
                  title={t('login.usernameHint')}
                  autoComplete="username"
                  autoCapitalize="none"
                  autoCorrect="off"
                  spellCheck={false}
                />
                <p className="field-hint">{t('login.usernameHint')}</p>
              </div>
              <div className="field-stack">
                <label className="field-label" htmlFor="auth-display-name">
                  {t('login.field.displayName')}
                </label>
                <input
                  id="auth-display-name"
                  className="field-input"
                  name="displayName"
                  value={fields.displayName}
                  onChange={(event) => setField('displayName', event.target.value)}
                  maxLength={DISPLAY_NAME_MAX_LENGTH}
                  placeholder={t('login.placeholder.displayName')}
                  autoComplete="nickname"
                />
              </div>
              <div className="field-stack">
                <label className="field-label" htmlFor="auth-email">
                  {t('login.field.email')}
                </label>
                <input
                  id="auth-email"
                  className="field-input"
                  name="email"
                  type="email"
                  value={fields.email}
                  onChange={(event) => setField('email', event.target.value)}
                  required
                  placeholder={t('login.placeholder.email')}
                  autoComplete="email"
                />
              </div>
            </>
          ) : (
            <div className="field-stack">
              <label className="field-label" htmlFor="auth-identifier">
                {t('login.field.identifier')}
              </label>
              <input
                id="auth-identifier"
                className="field-input"
                name="identifier"
                value={fields.identifier}
                onChange={(event) => setField('identifier', event.target.value)}
                required
                placeholder={t('login.placeholder.identifier')}
                autoComplete="username"
                autoCapitalize="none"
                spellCheck={false}
              />
            </div>
          )}
          <div className="field-stack">
            <label className="field-label" htmlFor="auth-password">
              {t('login.field.password')}
            </label>
            <input
              id="auth-password"
              className="field-input"
              name="password"
              type="password"
              value={fields.password}
              onChange={(event) => setField('password', event.target.value)}
              required
              minLength={PASSWORD_MIN_LENGTH}
              placeholder={
                isRegister
                  ? t('login.placeholder.passwordRegister')
                  : t('login.placeholder.passwordLogin')
              }
              autoComplete={isRegister ? 'new-password' : 'current-password'}
            />
          </div>

          {isRegister ? (
            <LegalPanel
              documents={requiredDocuments(documents)}
              loading={legalLoading}
              error={legalError}
              accepted={accepted}
              onToggle={(document, checked) =>
                setAccepted((current) => withAcceptance(current, document, checked))
              }
              onOpen={setOpenDocument}
            />
          ) : null}

          {formError ? (
            <p className="field-error" role="alert">
              {formError}
            </p>
          ) : null}

          <button type="submit" className="primary-button" disabled={submitting}>
            {submitLabel}
          </button>
          <p className="auth-switch">
            {isRegister ? t('login.switch.loginPrefix') : t('login.switch.registerPrefix')}
            <button type="button" className="text-link-button" onClick={switchMode}>
              {isRegister ? t('login.switch.loginAction') : t('login.switch.registerAction')}
            </button>
          </p>
        </form>
      </section>

      {openDocument ? (
        <LegalReader document={openDocument} onClose={() => setOpenDocument(null)} />
      ) : null}
    </div>
  );
}
