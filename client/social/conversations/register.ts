// Plugs the conversation inbox, the conversation view and the group dialog
// into the social workspace's regions.
import { shellNavigation } from '../../core/shell/navigation';
import { configureShellRegions } from '../../core/shell/regions';
import { conversationStore } from '../../core/stores';
import { ConversationCenter } from './ConversationCenter';
import { ConversationInbox } from './ConversationInbox';
import { watchDirectUpgrades } from './directUpgrades';
import { GroupCreationDialog } from './GroupCreationDialog';

export function registerConversations(): void {
  configureShellRegions({
    ConversationList: ConversationInbox,
    SocialCentre: ConversationCenter,
    GroupDialog: GroupCreationDialog,
  });
  watchDirectUpgrades(conversationStore, () => {
    shellNavigation.refreshFriendsOverview().catch(() => undefined);
  });
}

registerConversations();
