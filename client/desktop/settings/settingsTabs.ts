// The tabs of the settings window, in the order of its side navigation.
export type SettingsTab = 'profile' | 'server' | 'audio' | 'security' | 'app';

export const SETTINGS_TABS: readonly SettingsTab[] = [
  'profile',
  'server',
  'audio',
  'security',
  'app',
];

export const DEFAULT_SETTINGS_TAB: SettingsTab = 'audio';

/** The tabs shown: the server tab only while a server is active. */
export function visibleSettingsTabs(hasActiveServer: boolean): SettingsTab[] {
  return SETTINGS_TABS.filter((tab) => tab !== 'server' || hasActiveServer);
}

/** The tab to show for a wanted one; the server tab falls back to the profile without a server. */
export function effectiveSettingsTab(wanted: SettingsTab, hasActiveServer: boolean): SettingsTab {
  return wanted === 'server' && !hasActiveServer ? 'profile' : wanted;
}
