// Plugs the conversation inbox, the conversation view and the group dialog
// into the social workspace's regions.
import { configureShellRegions } from '../../core/shell/regions';
import { ConversationCenter } from './ConversationCenter';
import { ConversationInbox } from './ConversationInbox';
import { GroupCreationDialog } from './GroupCreationDialog';

export function registerConversations(): void {
  configureShellRegions({
    ConversationList: ConversationInbox,
    SocialCentre: ConversationCenter,
    GroupDialog: GroupCreationDialog,
  });
}

registerConversations();
