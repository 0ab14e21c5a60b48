import '@assets/styles/shell.css';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { isDesktopHost } from '../../desktop/hostBridge';
import { DesktopTitleBar } from '../../desktop/DesktopTitleBar';
import { t } from '../i18n';
import { authStore, useAuthStore } from '../session/authStore';
import { exchangeHandoffCode } from '../session/handoff';
import { SignInPage } from '../signin/SignInPage';
import { toast, usePresencePreferenceStore } from '../stores';
import { isPresence } from '../types';
import { ApplicationPage } from './ApplicationPage';
import { ConnectionBanner } from './ConnectionBanner';
import { shellNavigation, type ShellNavigation } from './navigation';
import { QuickSwitcher } from './QuickSwitcher';
import { ShellNavigationContext, shellRegions } from './regions';
import { shellServices, type DeepLinkResult } from './services';
import { takeStartAddressCodes } from './startAddress';
import { idleUpdateState, type UpdateState } from './updateState';
import { ToastStack } from './ToastStack';
import { markFirstFrame, markStartup } from '../startup/startupMarks';

export interface RootViewProps {
  /** The navigation operations; the application's own unless a test gives others. */
  navigation?: ShellNavigation;
}

/**
 * The root layout: title bar, connection banner, the main stage (update
 * screen, sign-in page or application page), and the overlays on top.
 */
export function RootView({ navigation = shellNavigation }: RootViewProps) {
  const regions = shellRegions();
  const isAuthenticated = useAuthStore((state) => state.isAuthenticated);
  const presence = usePresencePreferenceStore((state) => state.preference);
  const [update, setUpdate] = useState<UpdateState>(() =>
    shellServices().desktop.initialUpdateState(),
  );
  const [updateRun, setUpdateRun] = useState(0);
  // An invite code that waits for the user to sign in.
  const pendingInvite = useRef<string | null>(null);

  // 1. Restore the session before the first paint, so a stored session never
  // shows the sign-in page.
  useLayoutEffect(() => {
    markStartup('rendered');
    authStore.getState().initFromStorage();
    markStartup('restored');
    markFirstFrame();
  }, []);

  // 2. The tray mirrors the signed-in state and the presence preference.
  useEffect(() => {
    shellServices()
      .desktop.syncTrayMenu(isAuthenticated, presence)
      .catch((error: unknown) => console.warn('[app] tray menu sync failed', error));
  }, [isAuthenticated, presence]);

  // 3. The start-up update check; a retry runs it again.
  useEffect(() => shellServices().desktop.runStartupUpdateCheck(setUpdate), [updateRun]);

  // 4. Codes carried by the start address.
  useEffect(() => {
    const { handoffCode, inviteCode } = takeStartAddressCodes();
    if (handoffCode) {
      void exchangeHandoffCode(handoffCode, inviteCode, { acceptInvite: navigation.acceptInvite });
    } else if (inviteCode) {
      pendingInvite.current = inviteCode;
    }
  }, [navigation]);

  // 5. A pending invite is taken as soon as someone is signed in.
  useEffect(() => {
    const take = () => {
      const code = pendingInvite.current;
      if (!code || !authStore.getState().isAuthenticated) return;
      pendingInvite.current = null;
      void navigation.acceptInvite(code);
    };
    take();
    return authStore.subscribe(take);
  }, [navigation]);

  // 6. Deep links that open the application, and those it was started with.
  useEffect(() => {
    if (!isDesktopHost()) return undefined;
    const { desktop } = shellServices();
    let disposed = false;
    let stop: () => void = () => undefined;
    const handle = (result: DeepLinkResult) => {
      if (result.handoffCode) {
        void exchangeHandoffCode(result.handoffCode, result.inviteCode, {
          acceptInvite: navigation.acceptInvite,
        });
      } else if (result.inviteCode) {
        // Accepted now when signed in, else kept for the sign-in.
        if (authStore.getState().isAuthenticated) void navigation.acceptInvite(result.inviteCode);
        else pendingInvite.current = result.inviteCode;
      }
    };
    const setUp = async () => {
      const unsubscribe = await desktop.subscribeDeepLinks(handle);
      if (disposed) {
        unsubscribe();
        return;
      }
      stop = unsubscribe;
      handle(await desktop.readStartDeepLinks());
    };
    setUp().catch((error: unknown) => {
      console.warn('[app] deep link bootstrap failed', error);
      toast.error(t('app.updater.deepLinkFailed'));
    });
    return () => {
      disposed = true;
      stop();
    };
  }, [navigation]);

  // 7. Tray actions: sign out, or set the presence.
  useEffect(() => {
    if (!isDesktopHost()) return undefined;
    const { desktop, realtime } = shellServices();
    return desktop.subscribeTrayActions((action) => {
      if (action.kind === 'logout') {
        void authStore.getState().logout();
      } else if (action.kind === 'setPresence' && isPresence(action.presence)) {
        realtime.setPresence(action.presence).catch((error: unknown) => {
          console.warn('[app] setting the presence from the tray failed', error);
        });
      }
    });
  }, []);

  // 8. Desktop notification clicks open their target while signed in.
  useEffect(() => {
    if (!isAuthenticated) return undefined;
    return shellServices().desktop.setNotificationClickHandler((target) => {
      void navigation.openDesktopNotification(target);
    });
  }, [isAuthenticated, navigation]);

  // 9. The push-to-talk shortcut lives while signed in.
  useEffect(() => {
    if (!isAuthenticated) return undefined;
    return shellServices().desktop.startPushToTalk();
  }, [isAuthenticated]);

  let stage;
  if (update.phase !== 'idle') {
    stage = (
      <regions.UpdateScreen
        state={update}
        onRetry={() => setUpdateRun((run) => run + 1)}
        onSkip={() => setUpdate(idleUpdateState())}
      />
    );
  } else if (isAuthenticated) {
    stage = <ApplicationPage navigation={navigation} />;
  } else {
    stage = <SignInPage />;
  }

  return (
    <ShellNavigationContext.Provider value={navigation}>
      <div className="app-root">
        <DesktopTitleBar />
        {isAuthenticated && (
          <ConnectionBanner onReconnect={() => shellServices().realtime.restartSignalR()} />
        )}
        <main className="app-root-main">{stage}</main>
        <regions.ExternalLinkConfirmation />
        <QuickSwitcher enabled={isAuthenticated} onOpenEntry={navigation.openSwitcherEntry} />
        <ToastStack />
      </div>
    </ShellNavigationContext.Provider>
  );
}
