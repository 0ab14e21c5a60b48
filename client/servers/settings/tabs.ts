// The tabs of the server settings window, who sees them, and the first one.
import type { PermissionFlag } from '../../core/types/permissions';
import {
  MODERATION_FLAGS,
  firstServerSettingsTab,
  hasAnyServerPermission,
  type PermissionServer,
} from '../permissions';

export type SettingsTab =
  | 'general'
  | 'permissions'
  | 'roles'
  | 'reactionRoles'
  | 'emojis'
  | 'moderation'
  | 'bans'
  | 'invites';

const TAB_RIGHTS: ReadonlyArray<[SettingsTab, readonly PermissionFlag[]]> = [
  ['general', ['ManageServerSettings']],
  ['permissions', ['EditChannels']],
  ['roles', ['ManageRoles']],
  ['reactionRoles', ['ManageRoles']],
  ['emojis', ['ManageCustomEmoji']],
  ['moderation', MODERATION_FLAGS],
  ['bans', MODERATION_FLAGS],
  ['invites', ['CreateInvites', 'ManageInvites']],
];

/** The tabs the user may see; with none, general shows alone with its controls disabled. */
export function visibleTabs(
  server: PermissionServer | null | undefined,
  userId: string | null | undefined,
): SettingsTab[] {
  const tabs = TAB_RIGHTS.filter(([, flags]) => hasAnyServerPermission(server, flags, userId)).map(
    ([tab]) => tab,
  );
  return tabs.length > 0 ? tabs : ['general'];
}

export function firstTab(
  server: PermissionServer | null | undefined,
  userId: string | null | undefined,
): SettingsTab {
  return firstServerSettingsTab(server, userId);
}
