export { RootView, type RootViewProps } from './RootView';
export { ApplicationPage } from './ApplicationPage';
export {
  configureShell,
  resetShellServices,
  shellServices,
  type DeepLinkResult,
  type NotificationTarget,
  type ShellApi,
  type ShellDesktop,
  type ShellRealtime,
  type ShellServices,
  type ShellVoice,
  type TrayAction,
  type VoiceResumeRecord,
} from './services';
export {
  configureShellRegions,
  resetShellRegions,
  useShellNavigation,
  type ShellRegions,
} from './regions';
export * from './regions';
export { createShellNavigation, shellNavigation, type ShellNavigation } from './navigation';
export { shellPageStore, useShellPageStore } from './pageStore';
export type { Person } from './contacts';
export type { QuickSwitcherEntry } from './quickSwitcher';
export type { UpdatePhase, UpdateState } from './updateState';
