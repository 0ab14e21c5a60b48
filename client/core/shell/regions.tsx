// The views that fill the shell's frame belong to other modules. Each slot
// starts empty (and says once that it is not wired); start-up code plugs the
// real views in with `configureShellRegions` before the first render.
import { createContext, useContext, type ComponentType } from 'react';
import { useI18n } from '../i18n';
import type { ShellNavigation } from './navigation';
import { reportNotWired } from './services';
import type { UpdateState } from './updateState';

export interface ServerRegionProps {
  serverId: string;
}

export interface ChannelRegionProps {
  serverId: string;
  channelId: string;
}

export interface ChannelChatProps extends ChannelRegionProps {
  focusText: string;
  memberCount: number;
}

export interface MembersSidebarProps extends ServerRegionProps {
  onLoadMore: () => void;
}

export interface DialogProps {
  open: boolean;
  onClose: () => void;
}

export interface GroupDialogProps extends DialogProps {
  submitting: boolean;
  onCreate: (memberIds: string[], name: string) => void;
}

export interface UpdateScreenProps {
  state: UpdateState;
  onRetry: () => void;
  onSkip: () => void;
}

export interface ShellRegions {
  MembersSidebar: ComponentType<MembersSidebarProps>;
  ConversationList: ComponentType;
  ChannelChat: ComponentType<ChannelChatProps>;
  VoiceChannelView: ComponentType<ChannelRegionProps>;
  ScreenShareView: ComponentType<ServerRegionProps>;
  SocialCentre: ComponentType;
  ChannelSidebar: ComponentType<ServerRegionProps>;
  SocialPanel: ComponentType;
  NotificationLauncher: ComponentType;
  ServerRail: ComponentType;
  UserDock: ComponentType;
  ExternalLinkConfirmation: ComponentType;
  ScreenShareSettingsDialog: ComponentType<DialogProps>;
  GroupDialog: ComponentType<GroupDialogProps>;
  MemberPopout: ComponentType;
  ProfileDialog: ComponentType;
  UpdateScreen: ComponentType<UpdateScreenProps>;
}

function unwired<P extends object = Record<string, never>>(name: string): ComponentType<P> {
  function Unwired() {
    reportNotWired(`the ${name} view`);
    return null;
  }
  Unwired.displayName = `Unwired(${name})`;
  return Unwired;
}

/**
 * Stand-in for the start-up update screen: the state's detail with the
 * retry and skip actions its phase allows.
 */
function BasicUpdateScreen({ state, onRetry, onSkip }: UpdateScreenProps) {
  const { t } = useI18n();
  return (
    <section className="update-screen center-panel">
      <p className="center-panel-body">{state.detail}</p>
      <div className="center-panel-actions">
        {state.phase === 'error' && (
          <button type="button" className="shell-button" onClick={onRetry}>
            {t('common.retry')}
          </button>
        )}
        {(state.phase === 'checking' || state.phase === 'error') && (
          <button type="button" className="shell-button is-ghost" onClick={onSkip}>
            {t('app.updater.skip')}
          </button>
        )}
      </div>
    </section>
  );
}

function defaultRegions(): ShellRegions {
  return {
    MembersSidebar: unwired('members sidebar'),
    ConversationList: unwired('conversation list'),
    ChannelChat: unwired('channel chat'),
    VoiceChannelView: unwired('voice channel'),
    ScreenShareView: unwired('screen share'),
    SocialCentre: unwired('social centre'),
    ChannelSidebar: unwired('channel sidebar'),
    SocialPanel: unwired('social panel'),
    NotificationLauncher: unwired('notification launcher'),
    ServerRail: unwired('server rail'),
    UserDock: unwired('user dock'),
    ExternalLinkConfirmation: unwired('external link confirmation'),
    ScreenShareSettingsDialog: unwired('screen share settings'),
    GroupDialog: unwired('group creation dialog'),
    MemberPopout: unwired('member popout'),
    ProfileDialog: unwired('profile dialog'),
    UpdateScreen: BasicUpdateScreen,
  };
}

let regions: ShellRegions = defaultRegions();

/** Plugs views into the frame; call before the root view renders. */
export function configureShellRegions(overrides: Partial<ShellRegions>): void {
  regions = { ...regions, ...overrides };
}

/** Back to the empty slots (tests). */
export function resetShellRegions(): void {
  regions = defaultRegions();
}

export function shellRegions(): ShellRegions {
  return regions;
}

/** The navigation operations, for the views placed in the frame. */
export const ShellNavigationContext = createContext<ShellNavigation | null>(null);

export function useShellNavigation(): ShellNavigation {
  const navigation = useContext(ShellNavigationContext);
  if (!navigation) throw new Error('[app] the shell navigation is used outside the root view');
  return navigation;
}
