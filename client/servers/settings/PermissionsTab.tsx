// Permissions tab: the override rule editor for categories and channels.
import { useEffect, useState } from 'react';
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import type { PermissionOverride, PermissionTargetType } from '../../core/api/models';
import { useI18n } from '../../core/i18n';
import { toast, useServerStore } from '../../core/stores';
import type { Category, Channel, Member } from '../../core/types';
import {
  PERMISSION_GROUPS,
  canEditPermissionRules,
  changeRuleTargetType,
  channelSurfaceLabel,
  copyRules,
  cycleRuleFlag,
  keepSurfaceSelection,
  memberShownName,
  newRoleRule,
  permissionFlagInfo,
  ruleFlagState,
  ruleMemberOptions,
  ruleRoleOptions,
  sortCategorySurfaces,
  sortChannelSurfaces,
  type SurfaceKind,
} from '../permissions';
import type { SettingsTabProps } from './settingsContext';

const NO_CATEGORIES: Category[] = [];
const NO_CHANNELS: Channel[] = [];
const NO_MEMBERS: Member[] = [];
const TARGET_TYPES: PermissionTargetType[] = ['Everyone', 'Role', 'Member'];

export function PermissionsTab({ server, userId, roles, reload }: SettingsTabProps) {
  const { t, locale } = useI18n();
  const allowed = canEditPermissionRules(server, userId);
  const categories = useServerStore((state) => state.categories[server.id] ?? NO_CATEGORIES);
  const channels = useServerStore((state) => state.channels[server.id] ?? NO_CHANNELS);
  const members = useServerStore((state) => state.members[server.id] ?? NO_MEMBERS);
  const [kind, setKind] = useState<SurfaceKind>('category');
  const [surfaceId, setSurfaceId] = useState<string | null>(null);
  // The rules under edit, with the surface they were loaded for.
  const [loaded, setLoaded] = useState<{ key: string; rules: PermissionOverride[] } | null>(null);
  const [saving, setSaving] = useState(false);

  const surfaces =
    kind === 'category'
      ? sortCategorySurfaces(categories).map((entry) => ({ id: entry.id, label: entry.name }))
      : sortChannelSurfaces(channels, locale).map((entry) => ({
          id: entry.id,
          label: channelSurfaceLabel(entry),
        }));
  const selectedId = keepSurfaceSelection(
    allowed,
    surfaces.map((entry) => entry.id),
    surfaceId,
  );
  const selected = surfaces.find((entry) => entry.id === selectedId) ?? null;
  const roleOptions = ruleRoleOptions(roles, locale);
  const memberOptions = ruleMemberOptions(members, locale);

  const surfaceKey = selectedId ? `${kind}:${selectedId}` : null;
  const loading = surfaceKey !== null && loaded?.key !== surfaceKey;
  const rules = surfaceKey !== null && loaded?.key === surfaceKey ? loaded.rules : [];
  const setRules = (update: (held: PermissionOverride[]) => PermissionOverride[]) =>
    setLoaded((held) => (held ? { key: held.key, rules: update(held.rules) } : held));

  useEffect(() => {
    if (!selectedId || !surfaceKey) return;
    let live = true;
    const load =
      kind === 'category'
        ? serverApi.getCategoryPermissions(server.id, selectedId)
        : serverApi.getChannelPermissions(server.id, selectedId);
    load
      .then((answer) => {
        if (live)
          setLoaded({ key: surfaceKey, rules: copyRules(Array.isArray(answer) ? answer : []) });
      })
      .catch((error: unknown) => {
        if (!live) return;
        setLoaded({ key: surfaceKey, rules: [] });
        toast.error(getApiErrorText(error, 'serverSettings.permissionsLoadFailed'));
      });
    return () => {
      live = false;
    };
  }, [server.id, kind, selectedId, surfaceKey]);

  const save = async () => {
    if (!selectedId) return;
    setSaving(true);
    try {
      if (kind === 'category') {
        await serverApi.replaceCategoryPermissions(server.id, selectedId, rules);
      } else {
        await serverApi.replaceChannelPermissions(server.id, selectedId, rules);
      }
      toast.success(t('serverSettings.permissions.updateSuccess'));
      await reload();
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.permissionsUpdateFailed'));
    } finally {
      setSaving(false);
    }
  };

  const edit = (index: number, next: PermissionOverride) =>
    setRules((held) => held.map((rule, i) => (i === index ? next : rule)));

  return (
    <div className="server-settings-stack permissions-tab">
      <section className="server-settings-card">
        <div className="server-settings-card-head">
          <h4>{t('serverSettings.permissions.resourceTitle')}</h4>
          <span className="invite-chip">
            {kind === 'category'
              ? t('serverSettings.permissions.categoryChip')
              : t('serverSettings.permissions.channelChip')}
          </span>
        </div>
        <p className="server-settings-hint">{t('serverSettings.permissions.resourceBody')}</p>
        <div className="server-settings-row">
          {(['category', 'channel'] as const).map((entry) => (
            <button
              key={entry}
              type="button"
              className={`shell-button${kind === entry ? '' : ' is-ghost'}`}
              onClick={() => setKind(entry)}
            >
              {entry === 'category'
                ? t('serverSettings.permissions.categoriesTab')
                : t('serverSettings.permissions.channelsTab')}
            </button>
          ))}
        </div>
        {surfaces.length === 0 ? (
          <p className="server-settings-empty">{t('serverSettings.permissions.noResource')}</p>
        ) : (
          <label className="server-dialog-field">
            <span>
              {kind === 'category'
                ? t('serverSettings.permissions.selectCategory')
                : t('serverSettings.permissions.selectChannel')}
            </span>
            <select
              className="server-dialog-input"
              value={selectedId ?? ''}
              disabled={!allowed}
              onChange={(event) => setSurfaceId(event.target.value)}
            >
              {surfaces.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.label}
                </option>
              ))}
            </select>
          </label>
        )}
      </section>
      <section className="server-settings-card">
        <h4>{t('serverSettings.permissions.editorTitle')}</h4>
        <p className="server-settings-hint">
          {t('serverSettings.permissions.editorBody')}{' '}
          {t('serverSettings.permissions.selectedSurfaceLabel')}:{' '}
          {selected
            ? t(
                kind === 'category'
                  ? 'serverSettings.permissions.resourceCategory'
                  : 'serverSettings.permissions.resourceChannel',
                { value: selected.label },
              )
            : t('serverSettings.permissions.resourceNone')}
        </p>
        {loading ? (
          <p className="server-settings-empty">{t('serverSettings.permissions.loading')}</p>
        ) : rules.length === 0 ? (
          <p className="server-settings-empty">{t('serverSettings.permissions.empty')}</p>
        ) : (
          rules.map((rule, index) => (
            <div key={index} className="permission-rule">
              <div className="server-settings-row">
                <label className="server-dialog-field">
                  <span>{t('serverSettings.permissions.targetType')}</span>
                  <select
                    className="server-dialog-input"
                    value={rule.targetType}
                    onChange={(event) =>
                      edit(
                        index,
                        changeRuleTargetType(
                          rule,
                          event.target.value as PermissionTargetType,
                          roleOptions,
                          memberOptions,
                        ),
                      )
                    }
                  >
                    {TARGET_TYPES.map((type) => (
                      <option key={type} value={type}>
                        {t(`serverSettings.permissions.targetType${type}`)}
                      </option>
                    ))}
                  </select>
                </label>
                {rule.targetType === 'Role' && (
                  <label className="server-dialog-field">
                    <span>{t('serverSettings.permissions.roleLabel')}</span>
                    <select
                      className="server-dialog-input"
                      value={rule.targetRoleId ?? ''}
                      onChange={(event) =>
                        edit(index, { ...rule, targetRoleId: event.target.value })
                      }
                    >
                      {roleOptions.length === 0 && (
                        <option value="">{t('serverSettings.permissions.noRole')}</option>
                      )}
                      {roleOptions.map((role) => (
                        <option key={role.id} value={role.id}>
                          {role.name}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                {rule.targetType === 'Member' && (
                  <label className="server-dialog-field">
                    <span>{t('serverSettings.permissions.memberLabel')}</span>
                    <select
                      className="server-dialog-input"
                      value={rule.targetUserId ?? ''}
                      onChange={(event) =>
                        edit(index, { ...rule, targetUserId: event.target.value })
                      }
                    >
                      {memberOptions.length === 0 && (
                        <option value="">{t('serverSettings.permissions.noMember')}</option>
                      )}
                      {memberOptions.map((member) => (
                        <option key={member.userId} value={member.userId}>
                          {memberShownName(member)} @{member.username}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                <button
                  type="button"
                  className="shell-button is-ghost"
                  onClick={() => setRules((held) => held.filter((_, i) => i !== index))}
                >
                  {t('serverSettings.permissions.remove')}
                </button>
              </div>
              {PERMISSION_GROUPS.map((group) => (
                <div key={group.group} className="permission-group">
                  <strong>{t(group.titleKey)}</strong>
                  <span className="server-settings-hint">{t(group.bodyKey)}</span>
                  <div className="permission-pills">
                    {group.flags.map((flag) => {
                      const info = permissionFlagInfo(flag);
                      const state = ruleFlagState(rule, flag);
                      return (
                        <button
                          key={flag}
                          type="button"
                          className={`permission-pill is-${state}`}
                          title={t(info.descriptionKey)}
                          onClick={() => edit(index, cycleRuleFlag(rule, flag))}
                        >
                          {t(info.labelKey)}{' '}
                          <span>
                            {state === 'allow'
                              ? t('serverSettings.permissions.allowState')
                              : state === 'deny'
                                ? t('serverSettings.permissions.denyState')
                                : '+'}
                          </span>
                        </button>
                      );
                    })}
                  </div>
                </div>
              ))}
            </div>
          ))
        )}
        <div className="server-settings-row">
          <button
            type="button"
            className="shell-button is-ghost"
            disabled={!allowed || !selectedId || loading}
            onClick={() => setRules((held) => [...held, newRoleRule(roleOptions)])}
          >
            {t('serverSettings.permissions.newRule')}
          </button>
          <button
            type="button"
            className="shell-button"
            disabled={!allowed || loading || !selectedId || saving}
            onClick={() => void save()}
          >
            {saving
              ? t('serverSettings.permissions.saveBusy')
              : t('serverSettings.permissions.save')}
          </button>
        </div>
      </section>
    </div>
  );
}
