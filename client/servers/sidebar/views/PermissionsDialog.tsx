import { useEffect, useState } from 'react';
import { getApiErrorText } from '../../../core/api/errorText';
import { serverApi } from '../../../core/api/endpoints/server';
import type { PermissionOverride } from '../../../core/api/models';
import { compareText, useI18n } from '../../../core/i18n';
import { toast, useServerStore } from '../../../core/stores';
import type { Member, Role } from '../../../core/types';
import {
  PERMISSION_FLAG_INFO,
  addRuleForTarget,
  memberShownName,
  nonEmptyRules,
  ruleRoleOptions,
  rulesWithEveryoneFirst,
  toggleRuleFlag,
} from '../../permissions';
import { Dialog } from '../../../core/shell/Dialog';
import type { ItemDialogProps } from './ChannelDialogs';

const NO_ROLES: Role[] = [];
const NO_MEMBERS: Member[] = [];

function ruleKey(rule: PermissionOverride): string {
  return `${rule.targetType}:${rule.targetRoleId ?? ''}:${rule.targetUserId ?? ''}`;
}

/** The channel's or category's own rules: Everyone first, allow and deny rows of every flag. */
export function PermissionsDialog({ serverId, item, reload, onClose }: ItemDialogProps) {
  const { t, locale } = useI18n();
  const roles = useServerStore((state) => state.roles[serverId] ?? NO_ROLES);
  const members = useServerStore((state) => state.members[serverId] ?? NO_MEMBERS);
  const [rules, setRules] = useState<PermissionOverride[] | null>(null);
  const [roleChoice, setRoleChoice] = useState('');
  const [memberChoice, setMemberChoice] = useState('');
  const [busy, setBusy] = useState(false);
  const isCategory = item.kind === 'category';
  const itemId = item.kind === 'category' ? item.category.id : item.channel.id;

  useEffect(() => {
    let live = true;
    const load = isCategory
      ? serverApi.getCategoryPermissions(serverId, itemId)
      : serverApi.getChannelPermissions(serverId, itemId);
    load
      .then((loaded) => {
        if (live) setRules(rulesWithEveryoneFirst(Array.isArray(loaded) ? loaded : []));
      })
      .catch((error: unknown) => {
        if (!live) return;
        toast.error(getApiErrorText(error, 'serverSettings.permissionsLoadFailed'));
        onClose();
      });
    return () => {
      live = false;
    };
  }, [serverId, itemId, isCategory, onClose]);

  const roleOptions = ruleRoleOptions(roles, locale);
  const memberOptions = [...members].sort((a, b) =>
    compareText(memberShownName(a), memberShownName(b), locale),
  );
  const targetName = (rule: PermissionOverride): string => {
    if (rule.targetType === 'Everyone') return t('serverSettings.roles.defaultChip');
    if (rule.targetType === 'Role') {
      return roles.find((role) => role.id === rule.targetRoleId)?.name ?? t('common.unknown');
    }
    const member = members.find((entry) => entry.userId === rule.targetUserId);
    return member ? memberShownName(member) : t('common.unknown');
  };

  const save = async () => {
    if (!rules || busy) return;
    setBusy(true);
    const overrides = nonEmptyRules(rules);
    try {
      if (isCategory) await serverApi.replaceCategoryPermissions(serverId, itemId, overrides);
      else await serverApi.replaceChannelPermissions(serverId, itemId, overrides);
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.permissionsUpdateFailed'));
      setBusy(false);
      return;
    }
    setBusy(false);
    toast.success(t('serverSettings.permissions.updateSuccess'));
    onClose();
    void reload(serverId).catch((error: unknown) =>
      console.warn('[servers] structure reload failed', error),
    );
  };

  const edit = (index: number, next: PermissionOverride) =>
    setRules((held) => held && held.map((rule, i) => (i === index ? next : rule)));

  return (
    <Dialog
      className="channel-dialog channel-permissions-dialog"
      kicker={t(
        isCategory ? 'channelSidebar.modal.categoryKicker' : 'channelSidebar.modal.channelKicker',
      )}
      title={t('common.permissions')}
      body={t(
        isCategory
          ? 'channelSidebar.modal.permissionsBodyCategory'
          : 'channelSidebar.modal.permissionsBodyChannel',
      )}
      onBackdrop={busy ? undefined : onClose}
      onEscape={busy ? undefined : onClose}
    >
      {rules === null ? (
        <div className="channel-permissions-loading" role="status">
          <strong>{t('channelSidebar.permissions.loadingTitle')}</strong>
          <span>{t('channelSidebar.permissions.loadingBody')}</span>
        </div>
      ) : (
        <>
          <div className="channel-permissions-add">
            <label className="server-dialog-field">
              <span>{t('channelSidebar.permissions.addRoleRule')}</span>
              <div className="channel-permissions-add-row">
                <select
                  className="server-dialog-input"
                  value={roleChoice}
                  onChange={(event) => setRoleChoice(event.target.value)}
                >
                  <option value="">{t('channelSidebar.permissions.selectRole')}</option>
                  {roleOptions.map((role) => (
                    <option key={role.id} value={role.id}>
                      {role.name}
                    </option>
                  ))}
                </select>
                <button
                  type="button"
                  className="shell-button is-ghost channel-permissions-add-role"
                  disabled={!roleChoice}
                  onClick={() => {
                    setRules(
                      (held) =>
                        held && addRuleForTarget(held, { type: 'Role', roleId: roleChoice }),
                    );
                    setRoleChoice('');
                  }}
                >
                  {t('common.add')}
                </button>
              </div>
            </label>
            <label className="server-dialog-field">
              <span>{t('channelSidebar.permissions.addMemberRule')}</span>
              <div className="channel-permissions-add-row">
                <select
                  className="server-dialog-input"
                  value={memberChoice}
                  onChange={(event) => setMemberChoice(event.target.value)}
                >
                  <option value="">{t('channelSidebar.permissions.selectMember')}</option>
                  {memberOptions.map((member) => (
                    <option key={member.userId} value={member.userId}>
                      {memberShownName(member)}
                    </option>
                  ))}
                </select>
                <button
                  type="button"
                  className="shell-button is-ghost channel-permissions-add-member"
                  disabled={!memberChoice}
                  onClick={() => {
                    setRules(
                      (held) =>
                        held && addRuleForTarget(held, { type: 'Member', userId: memberChoice }),
                    );
                    setMemberChoice('');
                  }}
                >
                  {t('common.add')}
                </button>
              </div>
            </label>
          </div>
          <div className="channel-permissions-rules">
            {rules.map((rule, index) => (
              <section key={ruleKey(rule)} className="channel-permission-rule">
                <header className="channel-permission-rule-header">
                  <strong>{targetName(rule)}</strong>
                  <span>
                    {t(
                      rule.targetType === 'Everyone'
                        ? 'channelSidebar.permissions.baseAccess'
                        : rule.targetType === 'Role'
                          ? 'channelSidebar.permissions.roleRule'
                          : 'channelSidebar.permissions.memberRule',
                    )}
                  </span>
                  {rule.targetType !== 'Everyone' && (
                    <button
                      type="button"
                      className="channel-permission-remove"
                      onClick={() => setRules((held) => held && held.filter((_, i) => i !== index))}
                    >
                      {t('serverSettings.permissions.remove')}
                    </button>
                  )}
                </header>
                {(['allow', 'deny'] as const).map((row) => (
                  <div key={row} className={`channel-permission-row is-${row}`}>
                    <span className="channel-permission-row-label">
                      {t(
                        row === 'allow'
                          ? 'serverSettings.permissions.allowState'
                          : 'serverSettings.permissions.denyState',
                      )}
                    </span>
                    <div className="channel-permission-flags">
                      {PERMISSION_FLAG_INFO.map(({ flag, labelKey }) => {
                        const list = row === 'allow' ? rule.allowPermissions : rule.denyPermissions;
                        const on = list.includes(flag);
                        return (
                          <button
                            key={flag}
                            type="button"
                            data-flag={flag}
                            aria-pressed={on}
                            className={`channel-permission-flag${on ? ' is-on' : ''}`}
                            onClick={() => edit(index, toggleRuleFlag(rule, flag, row))}
                          >
                            {t(labelKey)}
                          </button>
                        );
                      })}
                    </div>
                  </div>
                ))}
              </section>
            ))}
          </div>
        </>
      )}
      <div className="server-dialog-actions">
        <button type="button" className="shell-button is-ghost" disabled={busy} onClick={onClose}>
          {t('common.cancel')}
        </button>
        <button
          type="button"
          className="shell-button channel-dialog-submit"
          disabled={busy || rules === null}
          onClick={() => void save()}
        >
          {busy ? t('serverSettings.permissions.saveBusy') : t('common.save')}
        </button>
      </div>
    </Dialog>
  );
}
