// Plugs the profile modal into the shell and lets the member surfaces open it.
import { configureShellRegions } from '../../core/shell/regions';
import { configureMemberViews } from '../../servers/members/memberViewServices';
import { ProfileModal } from './ProfileModal';
import { profileStore } from './profileStore';

export function registerProfileViews(): void {
  configureShellRegions({ ProfileDialog: ProfileModal });
  configureMemberViews({
    openFullProfile: (userId, serverId) =>
      profileStore.getState().openProfile({ userId, serverId }),
  });
}

registerProfileViews();
