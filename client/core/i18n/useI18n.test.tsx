import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { settingsStore } from '../settings/settingsStore';
import { resetTextTables } from './tables';
import { installFixtureTables } from './testTables';
import { useI18n } from './useI18n';

let language = 'en-GB';

function SaveButton() {
  const { t, locale, preference } = useI18n();
  return (
    <button data-locale={locale} data-preference={preference}>
      {t('common.save')}
    </button>
  );
}

beforeEach(() => {
  installFixtureTables();
  language = 'en-GB';
  Object.defineProperty(navigator, 'language', { configurable: true, get: () => language });
});

afterEach(() => {
  cleanup();
  resetTextTables();
  settingsStore.getState().setLocalePreference('system');
});

describe('useI18n', () => {
  it('switches language when the platform language changes, without a reload', () => {
    render(<SaveButton />);
    expect(screen.getByRole('button').textContent).toBe('Save');
    act(() => {
      language = 'de-DE';
      window.dispatchEvent(new Event('languagechange'));
    });
    expect(screen.getByRole('button').textContent).toBe('Kaydet');
    expect(screen.getByRole('button').dataset.locale).toBe('tr');
  });

  it('switches language when the preference changes and ignores the platform then', () => {
    render(<SaveButton />);
    act(() => settingsStore.getState().setLocalePreference('tr'));
    expect(screen.getByRole('button').textContent).toBe('Kaydet');
    expect(screen.getByRole('button').dataset.preference).toBe('tr');
    act(() => {
      language = 'en-US';
      window.dispatchEvent(new Event('languagechange'));
    });
    expect(screen.getByRole('button').textContent).toBe('Kaydet');
  });

  it('offers the preference setter', () => {
    function Switcher() {
      const { setPreference, t } = useI18n();
      return <button onClick={() => setPreference('tr')}>{t('common.save')}</button>;
    }
    render(<Switcher />);
    act(() => screen.getByRole('button').click());
    expect(screen.getByRole('button').textContent).toBe('Kaydet');
    expect(settingsStore.getState().localePreference).toBe('tr');
  });
});
