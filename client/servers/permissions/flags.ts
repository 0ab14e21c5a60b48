import type { PermissionFlag } from '../../core/types/permissions';

export {
  PERMISSION_FLAGS,
  isPermissionFlag,
  type PermissionFlag,
} from '../../core/types/permissions';

/** Where the rule editor shows a flag. */
export type PermissionGroup = 'server' | 'invites' | 'moderation' | 'reactions' | 'channel';

export interface PermissionFlagInfo {
  flag: PermissionFlag;
  /** Text-table key segment: `serverPermissions.<key>.label` / `.description`. */
  key: string;
  group: PermissionGroup;
  labelKey: string;
  descriptionKey: string;
}

function info(flag: PermissionFlag, key: string, group: PermissionGroup): PermissionFlagInfo {
  return {
    flag,
    key,
    group,
    labelKey: `serverPermissions.${key}.label`,
    descriptionKey: `serverPermissions.${key}.description`,
  };
}

/** Every known flag with its texts and group, in flag-list order. */
export const PERMISSION_FLAG_INFO: readonly PermissionFlagInfo[] = [
  info('Administrator', 'administrator', 'server'),
  info('ManageServerSettings', 'manageServerSettings', 'server'),
  info('CreateInvites', 'createInvites', 'invites'),
  info('ManageInvites', 'manageInvites', 'invites'),
  info('CreateChannels', 'createChannels', 'server'),
  info('EditChannels', 'editChannels', 'server'),
  info('DeleteChannels', 'deleteChannels', 'server'),
  info('ManageChannelOrder', 'manageChannelOrder', 'server'),
  info('ManageRoles', 'manageRoles', 'server'),
  info('KickMembers', 'kickMembers', 'moderation'),
  info('MuteMembers', 'muteMembers', 'moderation'),
  info('MoveMembers', 'moveMembers', 'moderation'),
  info('ManageMessages', 'manageMessages', 'moderation'),
  info('AddReactions', 'addReactions', 'reactions'),
  info('ManageReactions', 'manageReactions', 'reactions'),
  info('ManageCustomEmoji', 'manageCustomEmoji', 'reactions'),
  info('UseExternalEmoji', 'useExternalEmoji', 'reactions'),
  info('BanMembers', 'banMembers', 'moderation'),
  info('TimeoutMembers', 'timeoutMembers', 'moderation'),
  info('ViewChannel', 'viewChannel', 'channel'),
  info('SendMessages', 'sendMessages', 'channel'),
  info('ReadMessageHistory', 'readMessageHistory', 'channel'),
  info('Connect', 'connect', 'channel'),
  info('Speak', 'speak', 'channel'),
  info('Stream', 'stream', 'channel'),
];

const infoByFlag = new Map(PERMISSION_FLAG_INFO.map((entry) => [entry.flag, entry]));

export function permissionFlagInfo(flag: PermissionFlag): PermissionFlagInfo {
  return infoByFlag.get(flag)!;
}

export interface PermissionGroupInfo {
  group: PermissionGroup;
  titleKey: string;
  bodyKey: string;
  /** The group's flags in the order the editor shows them. */
  flags: readonly PermissionFlag[];
}

function group(name: PermissionGroup, flags: PermissionFlag[]): PermissionGroupInfo {
  return {
    group: name,
    titleKey: `serverSettings.permissions.group.${name}.title`,
    bodyKey: `serverSettings.permissions.group.${name}.body`,
    flags,
  };
}

/** The editor's groups in display order. */
export const PERMISSION_GROUPS: readonly PermissionGroupInfo[] = [
  group('server', [
    'Administrator',
    'ManageServerSettings',
    'CreateChannels',
    'EditChannels',
    'DeleteChannels',
    'ManageChannelOrder',
    'ManageRoles',
  ]),
  group('invites', ['CreateInvites', 'ManageInvites']),
  group('moderation', [
    'KickMembers',
    'MuteMembers',
    'BanMembers',
    'TimeoutMembers',
    'ManageMessages',
    'MoveMembers',
  ]),
  group('reactions', ['AddReactions', 'ManageReactions', 'ManageCustomEmoji', 'UseExternalEmoji']),
  group('channel', [
    'ViewChannel',
    'SendMessages',
    'ReadMessageHistory',
    'Connect',
    'Speak',
    'Stream',
  ]),
];
