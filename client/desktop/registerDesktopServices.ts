// Plugs the desktop integration into the application shell and message
// content: tray sync and actions, deep links, the external-link dialog,
// saving files, the full-size media viewers, uploads, every clicked link, and
// the user's settings window with the dock that opens it, and the start-up
// update check with its screen, desktop notifications and the global
// push-to-talk shortcut.
// Imported once at start.
import { configureRealtime } from '../core/realtime';
import { configureShell } from '../core/shell/services';
import { configureShellRegions } from '../core/shell/regions';
import { configurePresignedUpload } from '../messaging/composer/presignedUpload';
import { configureContentActions } from '../messaging/content/contentActions';
import { setLinkOpenHandler } from '../messaging/content/linkOpen';
import { readStartDeepLinks, subscribeDeepLinks } from './deepLinks';
import { ExternalLinkDialog } from './ExternalLinkDialog';
import { requestExternalLink } from './externalLinks';
import { saveFileFromUrl, uploadToPresignedPost } from './fileTransfer';
import { isDesktopHost } from './hostBridge';
import {
  offerDesktopNotification,
  setNotificationClickHandler,
  startDesktopNotifier,
} from './notifications/desktopNotifier';
import { startPushToTalk } from './pushToTalk/pushToTalkShortcut';
import { installMediaViewers } from './mediaViewerLayer';
import { subscribeTrayActions, syncTrayMenu } from './hostCommands';
import { SettingsDock } from './settings/SettingsDock';
import { installSettingsWindow } from './settings/settingsLayer';
import { initialStartupUpdateState, runStartupUpdateCheck } from './updates/startupUpdateCheck';
import { StartupUpdateScreen } from './updates/StartupUpdateScreen';

configureShell({
  desktop: {
    syncTrayMenu,
    subscribeTrayActions,
    subscribeDeepLinks,
    readStartDeepLinks,
    initialUpdateState: () => initialStartupUpdateState(),
    runStartupUpdateCheck: (onState) => runStartupUpdateCheck(onState),
    setNotificationClickHandler,
    startPushToTalk,
  },
});
configureRealtime({
  offerDesktopNotification: (item) => void offerDesktopNotification(item),
});
startDesktopNotifier();
configureShellRegions({
  ExternalLinkConfirmation: ExternalLinkDialog,
  UserDock: SettingsDock,
  UpdateScreen: StartupUpdateScreen,
});
configureContentActions({ saveFile: saveFileFromUrl, savesToDisk: isDesktopHost });
installMediaViewers();
installSettingsWindow();
setLinkOpenHandler(requestExternalLink);
configurePresignedUpload(uploadToPresignedPost);
