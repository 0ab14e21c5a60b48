// Whether the settings window is open, and on which tab. Any view may open it
// (the user dock, a voice view); the window itself is drawn by its own layer.
import { createStore } from 'zustand/vanilla';
import { bindHook } from '../../core/stores/bindHook';
import { DEFAULT_SETTINGS_TAB, type SettingsTab } from './settingsTabs';

export interface SettingsWindowState {
  /** The tab asked for when it opened; null while closed. */
  openTab: SettingsTab | null;
  /** Bumped at every opening, so a new opening starts from fresh view state. */
  openCount: number;
}

export const settingsWindowStore = createStore<SettingsWindowState>()(() => ({
  openTab: null,
  openCount: 0,
}));

export const useSettingsWindowStore = bindHook(settingsWindowStore);

export function openSettings(tab: SettingsTab = DEFAULT_SETTINGS_TAB): void {
  settingsWindowStore.setState((state) => ({ openTab: tab, openCount: state.openCount + 1 }));
}

export function closeSettings(): void {
  if (settingsWindowStore.getState().openTab !== null)
    settingsWindowStore.setState({ openTab: null });
}
