// Plugs the server rail and the channel sidebar into the application shell,
// and lets the shell's empty state open the add-server dialog.
import { configureShell } from '../core/shell/services';
import { configureShellRegions } from '../core/shell/regions';
import { ChannelSidebar } from './sidebar/views/ChannelSidebar';
import { serverDialogStore } from './serverList/dialogStore';
import { ServerRail } from './serverList/ServerRail';
import { registerMemberViews } from './members/registerMemberViews';

export function registerServerViews(): void {
  configureShellRegions({ ChannelSidebar, ServerRail });
  configureShell({
    desktop: { openAddServer: () => serverDialogStore.getState().openAddServer() },
  });
}

registerServerViews();
registerMemberViews();
