import { settingsStore, type LocalePreference } from '../settings/settingsStore';
import type { Locale } from './tables';

/** The platform's preferred language tag, or empty text when unknown. */
export function platformLanguage(): string {
  return typeof navigator === 'undefined' ? '' : (navigator.language ?? '');
}

/**
 * The language the interface uses: the chosen one, or for `system` English when
 * the platform's tag starts with `en` and Turkish for every other tag.
 */
export function resolveLocale(
  preference: LocalePreference,
  platformTag: string | null | undefined,
): Locale {
  if (preference === 'en' || preference === 'tr') return preference;
  const tag = (platformTag ?? '').trim().toLowerCase();
  return tag.startsWith('en') ? 'en' : 'tr';
}

/** The effective locale right now (preference and platform read at the call). */
export function getEffectiveLocale(): Locale {
  return resolveLocale(settingsStore.getState().localePreference, platformLanguage());
}

/** Tag used for collation and formatting. */
export function localeTag(locale: Locale): 'en-US' | 'tr-TR' {
  return locale === 'en' ? 'en-US' : 'tr-TR';
}

/** Notifies `onChange` when the platform language changes. */
export function subscribePlatformLanguage(onChange: () => void): () => void {
  if (typeof window === 'undefined') return () => {};
  window.addEventListener('languagechange', onChange);
  return () => window.removeEventListener('languagechange', onChange);
}
