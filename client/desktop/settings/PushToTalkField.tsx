// The push-to-talk shortcut: captured from the next key press, reset to the
// default, and the state of its registration with the desktop app.
import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../../core/i18n';
import { useSettingsStore } from '../../core/settings/settingsStore';
import {
  DEFAULT_PUSH_TO_TALK_SHORTCUT,
  captureShortcut,
  formatShortcut,
  resetPushToTalkShortcut,
} from './shortcut';

export function PushToTalkField() {
  const { t } = useI18n();
  const shortcut = useSettingsStore((state) => state.pushToTalkShortcut);
  const setShortcut = useSettingsStore((state) => state.setPushToTalkShortcut);
  const status = useSettingsStore((state) => state.pushToTalkRegistrationStatus);
  const registrationError = useSettingsStore((state) => state.pushToTalkRegistrationError);
  const [capturing, setCapturing] = useState(false);
  const [captureError, setCaptureError] = useState<string | null>(null);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!capturing) return undefined;
    button.current?.focus();
    // Taken in the capture phase of the window, so no other key handler
    // (dialogs closing on Escape, the composer) sees the keys being chosen.
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const result = captureShortcut(event);
      if ('shortcut' in result) {
        setShortcut(result.shortcut);
        setCaptureError(null);
        setCapturing(false);
        return;
      }
      setCaptureError(result.error);
      if (result.cancelled) setCapturing(false);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [capturing, setShortcut]);

  const statusLine =
    captureError ??
    (status === 'registered'
      ? t('settings.audio.pushToTalkRegistered')
      : status === 'unsupported' || status === 'error'
        ? registrationError
        : null);

  return (
    <div className="settings-push-to-talk">
      <span className="settings-field-label">{t('settings.audio.pushToTalkLabel')}</span>
      <div className="settings-push-to-talk-row">
        <button
          ref={button}
          type="button"
          className={
            capturing ? 'settings-shortcut-capture is-active' : 'settings-shortcut-capture'
          }
          onClick={() => {
            setCaptureError(null);
            setCapturing(true);
          }}
          onBlur={() => setCapturing(false)}
        >
          {capturing ? t('settings.audio.pushToTalkCapture') : formatShortcut(shortcut)}
        </button>
        <button
          type="button"
          className="shell-button is-ghost settings-shortcut-reset"
          onClick={resetPushToTalkShortcut}
        >
          {t('settings.audio.pushToTalkReset')}
        </button>
      </div>
      <p className="settings-hint">
        {t('settings.audio.pushToTalkDefaultHint', {
          value: formatShortcut(DEFAULT_PUSH_TO_TALK_SHORTCUT),
        })}
      </p>
      {statusLine && <p className="settings-shortcut-status">{statusLine}</p>}
    </div>
  );
}
