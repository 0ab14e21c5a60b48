import { useCallback, useMemo, useSyncExternalStore } from 'react';
import type { LocalePreference } from '../settings/settingsStore';
import { useSettingsStore } from '../settings/settingsStore';
import { platformLanguage, resolveLocale, subscribePlatformLanguage } from './locale';
import type { Locale } from './tables';
import { translate, type Translate } from './translate';

export interface I18nBinding {
  t: Translate;
  locale: Locale;
  preference: LocalePreference;
  setPreference: (value: LocalePreference) => void;
}

/**
 * Text lookup for views. The view re-renders when the language preference or
 * the platform language changes.
 */
export function useI18n(): I18nBinding {
  const preference = useSettingsStore((state) => state.localePreference);
  const setPreference = useSettingsStore((state) => state.setLocalePreference);
  const platform = useSyncExternalStore(subscribePlatformLanguage, platformLanguage, () => '');
  const locale = resolveLocale(preference, platform);
  const t = useCallback<Translate>((key, params) => translate(locale, key, params), [locale]);
  return useMemo(
    () => ({ t, locale, preference, setPreference }),
    [t, locale, preference, setPreference],
  );
}
