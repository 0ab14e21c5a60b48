import { useAuthStore } from '../../core/session/authStore';
import { useServerStore } from '../../core/stores';
import { isServerOwner } from '../permissions';
import { CreateOrJoinDialog } from './CreateOrJoinDialog';
import { useServerDialogStore } from './dialogStore';
import { InviteDialog } from './InviteDialog';
import { ServerConfirmDialog } from './ServerConfirmDialog';

/** The create-or-join, invite and delete/leave dialogs, whichever is open. */
export function ServerDialogs() {
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const servers = useServerStore((state) => state.servers);
  const dialogs = useServerDialogStore();
  const inviteServer = servers.find((server) => server.id === dialogs.inviteServerId);
  const confirmServer = servers.find((server) => server.id === dialogs.confirm?.serverId);

  return (
    <>
      {dialogs.addServerOpen && <CreateOrJoinDialog onClose={dialogs.closeAddServer} />}
      {inviteServer && (
        <InviteDialog key={inviteServer.id} server={inviteServer} onClose={dialogs.closeInvite} />
      )}
      {confirmServer && dialogs.confirm && (
        <ServerConfirmDialog
          key={confirmServer.id}
          server={confirmServer}
          mode={isServerOwner(confirmServer, userId) ? 'delete' : 'leave'}
          origin={dialogs.confirm.origin}
          onClose={dialogs.closeConfirm}
        />
      )}
    </>
  );
}
