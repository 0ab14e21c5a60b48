import { useState } from 'react';
import { getApiErrorText } from '../../../core/api/errorText';
import { serverApi } from '../../../core/api/endpoints/server';
import { useI18n } from '../../../core/i18n';
import { toast } from '../../../core/stores';
import type { Category, Channel } from '../../../core/types';
import { Dialog } from '../../../core/shell/Dialog';
import type { DropTarget } from '../dropTargets';
import { SLOWMODE_VALUES, TOPIC_LIMIT, slowmodeLabel } from './channelOptions';
import { createAtTarget, type StructureReload } from './layoutActions';

/** A category or a channel of the tree, as the menus and dialogs handle it. */
export type TreeItem =
  { kind: 'category'; category: Category } | { kind: 'channel'; channel: Channel };

export function treeItemName(item: TreeItem): string {
  return item.kind === 'category' ? item.category.name : item.channel.name;
}

function TopicField({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  const { t } = useI18n();
  return (
    <label className="server-dialog-field">
      <span>{t('channelSidebar.modal.topicLabel')}</span>
      <textarea
        className="server-dialog-input"
        value={value}
        maxLength={TOPIC_LIMIT}
        placeholder={t('channelSidebar.modal.topicPlaceholder')}
        onChange={(event) => onChange(event.target.value.slice(0, TOPIC_LIMIT))}
      />
      <small className="server-dialog-hint">{`${value.trim().length}/${TOPIC_LIMIT}`}</small>
    </label>
  );
}

function DialogButtons({
  busy,
  submitLabel,
  busyLabel,
  disabled,
  onCancel,
  onSubmit,
  danger,
}: {
  busy: boolean;
  submitLabel: string;
  busyLabel: string;
  disabled?: boolean;
  onCancel: () => void;
  onSubmit: () => void;
  danger?: boolean;
}) {
  const { t } = useI18n();
  return (
    <div className="server-dialog-actions">
      <button type="button" className="shell-button is-ghost" disabled={busy} onClick={onCancel}>
        {t('common.cancel')}
      </button>
      <button
        type="button"
        className={`shell-button${danger ? ' is-danger' : ''} channel-dialog-submit`}
        disabled={busy || disabled}
        onClick={onSubmit}
      >
        {busy ? busyLabel : submitLabel}
      </button>
    </div>
  );
}

export interface CreateDialogProps {
  serverId: string;
  kind: 'category' | 'channel';
  category: Category | null;
  target: DropTarget;
  reload: StructureReload;
  onClose: () => void;
}

export function CreateItemDialog({
  serverId,
  kind,
  category,
  target,
  reload,
  onClose,
}: CreateDialogProps) {
  const { t } = useI18n();
  const [name, setName] = useState('');
  const [topic, setTopic] = useState('');
  const [type, setType] = useState<'text' | 'voice'>('text');
  const [busy, setBusy] = useState(false);
  const isChannel = kind === 'channel';

  const submit = async () => {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    const created = await createAtTarget(
      serverId,
      { kind, name: trimmed, topic, type, categoryId: category?.id ?? null, target },
      reload,
    );
    setBusy(false);
    if (created) onClose();
  };

  const body = !isChannel
    ? t('channelSidebar.modal.createCategoryBody')
    : category
      ? t('channelSidebar.modal.createChannelInCategoryBody', { name: category.name })
      : t('channelSidebar.modal.createChannelBody');

  return (
    <Dialog
      className="channel-dialog"
      kicker={t(
        isChannel ? 'channelSidebar.modal.channelKicker' : 'channelSidebar.modal.categoryKicker',
      )}
      title={t(
        isChannel
          ? 'channelSidebar.modal.createChannelTitle'
          : 'channelSidebar.modal.createCategoryTitle',
      )}
      body={body}
      onBackdrop={busy ? undefined : onClose}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && !busy) onClose();
      }}
    >
      <label className="server-dialog-field">
        <span>{t('channelSidebar.modal.nameLabel')}</span>
        <input
          className="server-dialog-input"
          value={name}
          placeholder={t(
            isChannel
              ? 'channelSidebar.modal.channelNamePlaceholder'
              : 'channelSidebar.modal.categoryNamePlaceholder',
          )}
          onChange={(event) => setName(event.target.value)}
          autoFocus
        />
      </label>
      {isChannel && (
        <>
          <label className="server-dialog-field">
            <span>{t('channelSidebar.modal.typeLabel')}</span>
            <select
              className="server-dialog-input"
              value={type}
              onChange={(event) => setType(event.target.value === 'voice' ? 'voice' : 'text')}
            >
              <option value="text">{t('channelSidebar.modal.typeText')}</option>
              <option value="voice">{t('channelSidebar.modal.typeVoice')}</option>
            </select>
          </label>
          <TopicField value={topic} onChange={setTopic} />
        </>
      )}
      <DialogButtons
        busy={busy}
        submitLabel={t('common.create')}
        busyLabel={t('common.creating')}
        disabled={!name.trim()}
        onCancel={onClose}
        onSubmit={() => void submit()}
      />
    </Dialog>
  );
}

export interface ItemDialogProps {
  serverId: string;
  item: TreeItem;
  reload: StructureReload;
  onClose: () => void;
}

export function EditItemDialog({ serverId, item, reload, onClose }: ItemDialogProps) {
  const { t } = useI18n();
  const channel = item.kind === 'channel' ? item.channel : null;
  const [name, setName] = useState(treeItemName(item));
  const [topic, setTopic] = useState(channel?.topic ?? '');
  const [slowmode, setSlowmode] = useState(channel?.slowmodeSeconds ?? 0);
  const [busy, setBusy] = useState(false);
  const isText = channel?.type === 'text';
  // A stored value outside the offered list still shows as chosen.
  const slowmodeChoices = SLOWMODE_VALUES.includes(slowmode as (typeof SLOWMODE_VALUES)[number])
    ? [...SLOWMODE_VALUES]
    : [...SLOWMODE_VALUES, slowmode].sort((a, b) => a - b);

  const save = async () => {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      if (item.kind === 'category') {
        await serverApi.updateCategory(serverId, item.category.id, trimmed);
      } else {
        const trimmedTopic = topic.trim();
        await serverApi.updateChannel(serverId, item.channel.id, {
          name: trimmed,
          topic: trimmedTopic === '' ? null : trimmedTopic,
          ...(isText ? { slowmodeSeconds: slowmode } : {}),
        });
      }
    } catch (error) {
      toast.error(
        getApiErrorText(
          error,
          item.kind === 'category'
            ? 'channelSidebar.updateCategoryFailed'
            : 'channelSidebar.updateChannelFailed',
        ),
      );
      setBusy(false);
      return;
    }
    setBusy(false);
    onClose();
    void reload(serverId).catch((error: unknown) =>
      console.warn('[servers] structure reload failed', error),
    );
  };

  return (
    <Dialog
      className="channel-dialog"
      kicker={t(
        channel ? 'channelSidebar.modal.channelKicker' : 'channelSidebar.modal.categoryKicker',
      )}
      title={t('common.settings')}
      body={t(
        channel ? 'channelSidebar.modal.editBodyChannel' : 'channelSidebar.modal.editBodyCategory',
      )}
      onBackdrop={busy ? undefined : onClose}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && !busy) onClose();
        // Only the category dialog, a single name field, saves on Enter.
        if (event.key === 'Enter' && !channel) {
          event.preventDefault();
          void save();
        }
      }}
    >
      <label className="server-dialog-field">
        <span>{t('channelSidebar.modal.nameLabel')}</span>
        <input
          className="server-dialog-input"
          value={name}
          onChange={(event) => setName(event.target.value)}
          autoFocus
        />
      </label>
      {channel && <TopicField value={topic} onChange={setTopic} />}
      {isText && (
        <label className="server-dialog-field">
          <span>{t('channelSidebar.modal.slowmodeLabel')}</span>
          <select
            className="server-dialog-input channel-slowmode-select"
            value={slowmode}
            onChange={(event) => setSlowmode(Number(event.target.value))}
          >
            {slowmodeChoices.map((seconds) => (
              <option key={seconds} value={seconds}>
                {slowmodeLabel(seconds, t)}
              </option>
            ))}
          </select>
          <small className="server-dialog-hint">{t('channelSidebar.modal.slowmodeHint')}</small>
        </label>
      )}
      <DialogButtons
        busy={busy}
        submitLabel={t('common.save')}
        busyLabel={t('serverSettings.permissions.saveBusy')}
        disabled={!name.trim()}
        onCancel={onClose}
        onSubmit={() => void save()}
      />
    </Dialog>
  );
}

export function DeleteItemDialog({ serverId, item, reload, onClose }: ItemDialogProps) {
  const { t } = useI18n();
  const [busy, setBusy] = useState(false);
  const isCategory = item.kind === 'category';

  const remove = async () => {
    if (busy) return;
    setBusy(true);
    try {
      if (item.kind === 'category') await serverApi.deleteCategory(serverId, item.category.id);
      else await serverApi.deleteChannel(serverId, item.channel.id);
    } catch (error) {
      toast.error(
        getApiErrorText(
          error,
          isCategory ? 'channelSidebar.deleteCategoryFailed' : 'channelSidebar.deleteChannelFailed',
        ),
      );
      setBusy(false);
      return;
    }
    setBusy(false);
    onClose();
    void reload(serverId).catch((error: unknown) =>
      console.warn('[servers] structure reload failed', error),
    );
  };

  return (
    <Dialog
      className="channel-dialog is-delete"
      kicker={t(
        isCategory ? 'channelSidebar.modal.categoryKicker' : 'channelSidebar.modal.channelKicker',
      )}
      title={t('channelSidebar.modal.deleteTitle')}
      body={t(
        isCategory
          ? 'channelSidebar.modal.deleteBodyCategory'
          : 'channelSidebar.modal.deleteBodyChannel',
      )}
      onBackdrop={busy ? undefined : onClose}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && !busy) onClose();
      }}
    >
      <div className="server-confirm-target">
        <strong>{treeItemName(item)}</strong>
        <span>{t('channelSidebar.modal.noUndo')}</span>
      </div>
      <DialogButtons
        busy={busy}
        danger
        submitLabel={t('common.delete')}
        busyLabel={t('common.processing')}
        onCancel={onClose}
        onSubmit={() => void remove()}
      />
    </Dialog>
  );
}
