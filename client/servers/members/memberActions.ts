// The member operations behind the actions menu and the moderation dialogs.
// Role and mute changes show at once and are undone on failure; after every
// moderation request the server's members are reloaded so the list shows the
// service's state.
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import type { MemberTimeoutRequest } from '../../core/api/models';
import { t } from '../../core/i18n';
import { shellNavigation } from '../../core/shell/navigation';
import { serverStore, toast } from '../../core/stores';
import type { Member } from '../../core/types';
import { memberShownName } from '../permissions';
import { timeoutEnd } from './timeoutRequest';

/** Reloads the server's record, members and first directory page. */
export async function reloadServerMembers(serverId: string): Promise<void> {
  try {
    await shellNavigation.refreshServerStructure(serverId);
  } catch (error) {
    console.info('[servers] member reload failed', error);
  }
}

/** Gives or takes one role; the store changes first and is restored on failure. */
export async function toggleMemberRole(
  serverId: string,
  member: Member,
  roleId: string,
): Promise<void> {
  const previous = member.roleIds;
  const next = previous.includes(roleId)
    ? previous.filter((id) => id !== roleId)
    : [...previous, roleId];
  serverStore.getState().updateMemberRoles(serverId, member.userId, next);
  try {
    await serverApi.updateMemberRoles(serverId, member.userId, next);
  } catch (error) {
    serverStore.getState().updateMemberRoles(serverId, member.userId, previous);
    toast.error(getApiErrorText(error, 'moderation.memberRolesUpdateFailed'));
    await reloadServerMembers(serverId);
  }
}

/** Flips the server mute; restored on failure. */
export async function toggleServerMute(serverId: string, member: Member): Promise<void> {
  const muted = !member.isMuted;
  serverStore.getState().updateMemberMute(serverId, member.userId, muted);
  try {
    await serverApi.updateMemberMute(serverId, member.userId, muted);
  } catch (error) {
    serverStore.getState().updateMemberMute(serverId, member.userId, !muted);
    toast.error(getApiErrorText(error, 'moderation.memberMuteUpdateFailed'));
    await reloadServerMembers(serverId);
  }
}

export async function clearMemberTimeout(serverId: string, member: Member): Promise<void> {
  try {
    await serverApi.clearMemberTimeout(serverId, member.userId);
    toast.success(t('moderation.toast.timeoutCleared', { name: memberShownName(member) }));
  } catch (error) {
    toast.error(getApiErrorText(error, 'moderation.timeoutLiftFailed'));
  }
  await reloadServerMembers(serverId);
}

/** Returns whether the timeout was applied. */
export async function applyMemberTimeout(
  serverId: string,
  member: Member,
  request: MemberTimeoutRequest,
): Promise<boolean> {
  try {
    await serverApi.applyMemberTimeout(serverId, member.userId, request);
  } catch (error) {
    toast.error(getApiErrorText(error, 'moderation.timeoutApplyFailed'));
    await reloadServerMembers(serverId);
    return false;
  }
  serverStore.getState().updateMemberTimeout(serverId, member.userId, timeoutEnd(request));
  toast.success(t('moderation.toast.timeoutApplied', { name: memberShownName(member) }));
  await reloadServerMembers(serverId);
  return true;
}

export async function banMember(
  serverId: string,
  member: Member,
  reason: string,
): Promise<boolean> {
  const trimmed = reason.trim();
  try {
    await serverApi.applyMemberBan(serverId, member.userId, trimmed === '' ? null : trimmed);
  } catch (error) {
    toast.error(getApiErrorText(error, 'moderation.banApplyFailed'));
    await reloadServerMembers(serverId);
    return false;
  }
  toast.success(t('moderation.toast.banApplied', { name: memberShownName(member) }));
  await reloadServerMembers(serverId);
  return true;
}

export async function kickMember(serverId: string, member: Member): Promise<boolean> {
  let done = true;
  try {
    await serverApi.kickMember(serverId, member.userId);
    toast.success(t('moderation.toast.kickSuccess', { name: memberShownName(member) }));
  } catch (error) {
    toast.error(getApiErrorText(error, 'moderation.memberKickFailed'));
    done = false;
  }
  await reloadServerMembers(serverId);
  return done;
}
