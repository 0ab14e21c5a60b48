// Installs the member list, the member popout with the actions menu and the
// moderation dialogs, and the server settings window into the shell, the
// chat panel and the server views.
import { configureShellRegions } from '../../core/shell/regions';
import { configureContentActions } from '../../messaging/content/contentActions';
import { configureChatExtensions } from '../../messaging/timeline/chatExtensions';
import { configureServerViews } from '../serverList/services';
import { ServerSettingsHost } from '../settings/ServerSettingsHost';
import { settingsWindowStore } from '../settings/settingsWindowStore';
import { MemberActionsMenuHost } from './MemberActionsMenu';
import { MemberPopoutHost } from './MemberPopout';
import { MembersSidebar } from './MembersSidebar';
import { memberMenuStore, memberPopoutStore } from './memberStores';
import { ModerationDialogHost } from './ModerationDialogs';

/** Everything that floats over the workspace for members and server settings. */
function ServerOverlays() {
  return (
    <>
      <MemberPopoutHost />
      <MemberActionsMenuHost />
      <ModerationDialogHost />
      <ServerSettingsHost />
    </>
  );
}

export function registerMemberViews(): void {
  configureShellRegions({ MembersSidebar, MemberPopout: ServerOverlays });
  const openPopout = memberPopoutStore.getState().openPopout;
  configureChatExtensions({
    openMemberPopout: (request) => openPopout(request),
    openMemberActionsMenu: ({ serverId, userId, x, y }) =>
      memberMenuStore.getState().openMenu({ serverId, userId, x, y, source: 'message-author' }),
  });
  configureContentActions({ openMemberPopout: (request) => openPopout(request) });
  configureServerViews({
    openServerSettings: (serverId) => settingsWindowStore.getState().open(serverId),
    openMemberPopout: (serverId, userId, anchor) =>
      openPopout({
        serverId,
        userId,
        anchorRect: anchor
          ? { left: anchor.left, top: anchor.top, width: anchor.width, height: anchor.height }
          : null,
        source: 'member-list',
      }),
  });
}
