// Roles tab: the role list (dragged into a new order within the rank rule),
// role creation, and the editor of the selected role.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import { useI18n } from '../../core/i18n';
import { serverStore, toast } from '../../core/stores';
import { DEFAULT_ROLE_COLOR, type Role } from '../../core/types';
import type { PermissionFlag } from '../../core/types/permissions';
import { ConfirmDialog } from './ConfirmDialog';
import { PERMISSION_FLAG_INFO, canManageRole, canManageRoles, sortRoles } from '../permissions';
import { lockedRoleCount, reorderRoleIds } from './roleReorder';
import type { SettingsTabProps } from './settingsContext';

export const ROLE_NAME_MAX = 64;
export const ROLE_COLOR_PRESETS = [
  '#E67E22',
  '#E74C3C',
  '#1ABC9C',
  '#2ECC71',
  '#3498DB',
  '#9B59B6',
  '#95A5A6',
];
const DRAG_THRESHOLD_PX = 6;

interface Draft {
  name: string;
  colorHex: string | null;
  permissions: PermissionFlag[];
  displaySeparately: boolean;
  mentionable: boolean;
}

function draftOf(role: Role): Draft {
  return {
    name: role.name,
    colorHex: role.colorHex ?? null,
    permissions: [...role.permissions],
    displaySeparately: role.displaySeparately,
    mentionable: role.mentionable,
  };
}

interface DragState {
  roleId: string;
  from: number;
  startY: number;
  active: boolean;
  slot: number | null;
}

export function RolesTab({ server, userId, ownMember, roles, reload }: SettingsTabProps) {
  const { t, locale } = useI18n();
  const ordered = sortRoles(roles, locale);
  const custom = ordered.filter((role) => !role.isSystemDefault);
  const defaults = ordered.filter((role) => role.isSystemDefault);
  const listed = [...custom, ...defaults];
  const manageable = custom.map((role) => canManageRole(server, userId, ownMember, role, roles));
  const locked = lockedRoleCount(manageable);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const selected = listed.find((role) => role.id === selectedId) ?? listed[0] ?? null;
  const [busy, setBusy] = useState<'create' | 'save' | 'delete' | 'reorder' | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [drag, setDrag] = useState<DragState | null>(null);
  const dragRef = useRef<DragState | null>(null);
  const suppressClick = useRef(false);
  const listRef = useRef<HTMLOListElement>(null);

  const editable = !!selected && canManageRole(server, userId, ownMember, selected, roles);

  const create = async () => {
    setBusy('create');
    try {
      const role = await serverApi.createRole(server.id);
      await reload();
      setSelectedId(role.id);
      toast.success(t('serverSettings.roles.createSuccess'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.roleCreateFailed'));
    } finally {
      setBusy(null);
    }
  };

  const save = async (draft: Draft) => {
    if (!selected) return;
    setBusy('save');
    try {
      const updated = await serverApi.updateRole(server.id, selected.id, {
        name: draft.name.trim(),
        colorHex: draft.colorHex,
        permissions: draft.permissions,
        displaySeparately: draft.displaySeparately,
        mentionable: draft.mentionable,
      });
      const held = serverStore.getState().roles[server.id] ?? [];
      serverStore.getState().setRoles(
        server.id,
        held.map((role) => (role.id === updated.id ? updated : role)),
      );
      toast.success(t('serverSettings.roles.updateSuccess'));
      await reload();
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.roleUpdateFailed'));
    } finally {
      setBusy(null);
    }
  };

  const remove = async () => {
    if (!selected) return;
    setConfirming(false);
    setBusy('delete');
    try {
      await serverApi.deleteRole(server.id, selected.id);
      toast.success(t('serverSettings.roles.deleteSuccess'));
      setSelectedId(null);
      await reload();
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.roleDeleteFailed'));
    } finally {
      setBusy(null);
    }
  };

  const sendOrder = async (ids: string[]) => {
    setBusy('reorder');
    try {
      // The service takes every role; the default role always stays last.
      await serverApi.reorderRoles(server.id, [...ids, ...defaults.map((role) => role.id)]);
      await reload();
      toast.success(t('serverSettings.roles.reorderSuccess'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.roleReorderFailed'));
    } finally {
      setBusy(null);
    }
  };

  /** The drop slot under the pointer: before the first role whose middle lies below it. */
  const slotAt = (clientY: number): number => {
    const items = listRef.current?.querySelectorAll<HTMLElement>('[data-role-index]') ?? [];
    for (const item of items) {
      const index = Number(item.dataset.roleIndex);
      const rect = item.getBoundingClientRect();
      if (clientY < rect.top + rect.height / 2) return index;
    }
    return custom.length;
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>, index: number) => {
    if (event.button !== 0 || busy === 'reorder' || !manageable[index]) return;
    const state = {
      roleId: custom[index]!.id,
      from: index,
      startY: event.clientY,
      active: false,
      slot: null,
    };
    dragRef.current = state;
    setDrag(state);
  };

  const dragging = drag !== null;
  useEffect(() => {
    if (!dragging) return;
    const onMove = (event: PointerEvent) => {
      const held = dragRef.current;
      if (!held) return;
      const active = held.active || Math.abs(event.clientY - held.startY) >= DRAG_THRESHOLD_PX;
      if (!active) return;
      document.body.classList.add('is-role-dragging');
      const slot = Math.max(slotAt(event.clientY), locked);
      const next = { ...held, active: true, slot };
      dragRef.current = next;
      setDrag(next);
    };
    const onUp = () => {
      const held = dragRef.current;
      dragRef.current = null;
      setDrag(null);
      document.body.classList.remove('is-role-dragging');
      if (!held?.active || held.slot === null) return;
      suppressClick.current = true;
      const order = reorderRoleIds(
        custom.map((role) => role.id),
        held.from,
        held.slot,
        locked,
      );
      if (order) void sendOrder(order);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
    // The listeners live for one drag; they read the latest state through the ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one set of listeners per drag
  }, [dragging]);

  const slotMarker = (index: number) =>
    drag?.active && index >= locked ? (
      <li
        key={`slot-${index}`}
        className={`role-drop-slot${drag.slot === index ? ' is-target' : ''}`}
        data-slot-index={index}
        aria-hidden="true"
      />
    ) : null;

  return (
    <div className="roles-tab">
      <aside className="roles-column">
        <div className="roles-column-head">
          <h4>{t('serverSettings.roles.sidebarTitle')}</h4>
          <button
            type="button"
            className="shell-button is-ghost"
            aria-label={t('serverSettings.roles.createAria')}
            title={t('serverSettings.roles.createAria')}
            disabled={!canManageRoles(server, userId, ownMember, roles) || busy !== null}
            onClick={() => void create()}
          >
            +
          </button>
        </div>
        <ol ref={listRef} className="roles-list">
          {custom.map((role, index) => (
            <RoleEntry
              key={role.id}
              role={role}
              index={index}
              draggable={manageable[index]! && busy !== 'reorder'}
              selected={role.id === selected?.id}
              dragging={drag?.active === true && drag.roleId === role.id}
              slotBefore={slotMarker(index)}
              onPointerDown={(event) => onPointerDown(event, index)}
              onSelect={() => {
                if (suppressClick.current) {
                  suppressClick.current = false;
                  return;
                }
                setSelectedId(role.id);
              }}
            />
          ))}
          {slotMarker(custom.length)}
          {defaults.map((role) => (
            <li key={role.id} className="role-entry-wrap">
              <button
                type="button"
                className={`role-entry${role.id === selected?.id ? ' is-selected' : ''}`}
                onClick={() => setSelectedId(role.id)}
              >
                <span className="role-swatch" style={{ background: DEFAULT_ROLE_COLOR }} />
                <span className="role-entry-name">{role.name}</span>
                <span className="invite-chip">{t('serverSettings.roles.systemChip')}</span>
              </button>
            </li>
          ))}
        </ol>
      </aside>
      {!selected ? (
        <p className="server-settings-empty">{t('serverSettings.roles.empty')}</p>
      ) : (
        <RoleEditor
          // A fresh working copy whenever another role, or a reloaded one, is shown.
          key={`${selected.id}:${JSON.stringify(selected)}`}
          role={selected}
          editable={editable}
          busy={busy}
          onSave={(draft) => void save(draft)}
          onDelete={() => setConfirming(true)}
        />
      )}
      {confirming && selected && (
        <ConfirmDialog
          text={t('serverSettings.roles.deleteConfirm', { name: selected.name })}
          confirmLabel={t('common.delete')}
          onConfirm={() => void remove()}
          onCancel={() => setConfirming(false)}
        />
      )}
    </div>
  );
}

function RoleEntry({
  role,
  index,
  draggable,
  selected,
  dragging,
  slotBefore,
  onPointerDown,
  onSelect,
}: {
  role: Role;
  index: number;
  draggable: boolean;
  selected: boolean;
  dragging: boolean;
  slotBefore: React.ReactNode;
  onPointerDown: (event: ReactPointerEvent<HTMLElement>) => void;
  onSelect: () => void;
}) {
  return (
    <>
      {slotBefore}
      <li className="role-entry-wrap" data-role-index={index}>
        <button
          type="button"
          className={`role-entry${selected ? ' is-selected' : ''}${dragging ? ' is-dragging' : ''}`}
          data-role-id={role.id}
          data-draggable={draggable ? 'true' : 'false'}
          onPointerDown={draggable ? onPointerDown : undefined}
          onClick={onSelect}
        >
          <span
            className="role-swatch"
            style={{ background: role.colorHex || DEFAULT_ROLE_COLOR }}
          />
          <span className="role-entry-name">{role.name}</span>
        </button>
      </li>
    </>
  );
}

function Toggle({
  title,
  body,
  checked,
  disabled,
  onChange,
}: {
  title: string;
  body: string;
  checked: boolean;
  disabled: boolean;
  onChange: (value: boolean) => void;
}) {
  return (
    <label className={`settings-toggle${disabled ? ' is-disabled' : ''}`}>
      <span className="settings-toggle-copy">
        <strong>{title}</strong>
        <span>{body}</span>
      </span>
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
    </label>
  );
}

function RoleEditor({
  role,
  editable,
  busy,
  onSave,
  onDelete,
}: {
  role: Role;
  editable: boolean;
  busy: string | null;
  onSave: (draft: Draft) => void;
  onDelete: () => void;
}) {
  const { t } = useI18n();
  const [draft, setDraft] = useState<Draft>(() => draftOf(role));
  const isDefault = role.isSystemDefault;
  return (
    <div className="role-editor">
      <div className="server-settings-card-head">
        <h4>{t('serverSettings.roles.identityTitle')}</h4>
        <span className="invite-chip">
          {isDefault ? t('serverSettings.roles.defaultChip') : t('serverSettings.roles.customChip')}
        </span>
      </div>
      <p className="server-settings-hint">{t('serverSettings.roles.identityBody')}</p>
      <label className="server-dialog-field">
        <span>{t('serverSettings.roles.nameLabel')}</span>
        <input
          className="server-dialog-input"
          value={draft.name}
          maxLength={ROLE_NAME_MAX}
          disabled={!editable || isDefault}
          onChange={(event) => setDraft({ ...draft, name: event.target.value })}
        />
      </label>
      <div className="server-dialog-field">
        <span>{t('serverSettings.roles.colorLabel')}</span>
        <div className="role-colors">
          <input
            type="color"
            aria-label={t('serverSettings.roles.colorLabel')}
            value={(draft.colorHex ?? DEFAULT_ROLE_COLOR).toLowerCase()}
            disabled={!editable || isDefault}
            onChange={(event) => setDraft({ ...draft, colorHex: event.target.value.toUpperCase() })}
          />
          <button
            type="button"
            className="shell-button is-ghost"
            disabled={!editable || isDefault}
            onClick={() => setDraft({ ...draft, colorHex: null })}
          >
            {t('serverSettings.roles.clearColor')}
          </button>
          {ROLE_COLOR_PRESETS.map((colour) => (
            <button
              key={colour}
              type="button"
              className={`role-color-preset${draft.colorHex === colour ? ' is-active' : ''}`}
              style={{ background: colour }}
              aria-label={colour}
              disabled={!editable || isDefault}
              onClick={() => setDraft({ ...draft, colorHex: colour })}
            />
          ))}
        </div>
      </div>
      <h4>{t('serverSettings.roles.settingsTitle')}</h4>
      <p className="server-settings-hint">{t('serverSettings.roles.settingsBody')}</p>
      <Toggle
        title={t('serverSettings.roles.displaySeparatelyTitle')}
        body={t('serverSettings.roles.displaySeparatelyBody')}
        checked={!isDefault && draft.displaySeparately}
        disabled={!editable || isDefault}
        onChange={(value) => setDraft({ ...draft, displaySeparately: value })}
      />
      <Toggle
        title={t('serverSettings.roles.mentionableTitle')}
        body={t('serverSettings.roles.mentionableBody')}
        checked={!isDefault && draft.mentionable}
        disabled={!editable || isDefault}
        onChange={(value) => setDraft({ ...draft, mentionable: value })}
      />
      <h4>{t('serverSettings.roles.permissionsTitle')}</h4>
      <p className="server-settings-hint">{t('serverSettings.roles.permissionsBody')}</p>
      {PERMISSION_FLAG_INFO.map((info) => (
        <Toggle
          key={info.flag}
          title={t(info.labelKey)}
          body={t(info.descriptionKey)}
          checked={draft.permissions.includes(info.flag)}
          disabled={!editable}
          onChange={(value) =>
            setDraft({
              ...draft,
              permissions: value
                ? [...draft.permissions.filter((flag) => flag !== info.flag), info.flag]
                : draft.permissions.filter((flag) => flag !== info.flag),
            })
          }
        />
      ))}
      <div className="server-dialog-actions">
        {!isDefault && (
          <button
            type="button"
            className="shell-button is-danger"
            disabled={!editable || busy !== null}
            onClick={onDelete}
          >
            {t('serverSettings.roles.delete')}
          </button>
        )}
        <button
          type="button"
          className="shell-button"
          disabled={!editable || busy !== null}
          onClick={() => onSave(draft)}
        >
          {busy === 'save' ? t('serverSettings.roles.saveBusy') : t('serverSettings.roles.save')}
        </button>
      </div>
    </div>
  );
}
