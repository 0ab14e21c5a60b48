export { SettingsModal, type SettingsModalProps } from './SettingsModal';
export { SettingsDock } from './SettingsDock';
export { installSettingsWindow, SettingsWindowLayer } from './settingsLayer';
export { closeSettings, openSettings, settingsWindowStore } from './settingsWindow';
export { SETTINGS_TABS, type SettingsTab } from './settingsTabs';
export {
  DEFAULT_PUSH_TO_TALK_SHORTCUT,
  captureShortcut,
  formatShortcut,
  resetPushToTalkShortcut,
} from './shortcut';
export { isAutostartEnabled, setAutostart } from './autostart';
