// Emojis tab: uploading a new server emoji, renaming and deleting local ones,
// and the read-only list of external emojis.
import { useRef, useState } from 'react';
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import { formatNumber, useI18n } from '../../core/i18n';
import { toast } from '../../core/stores';
import type { CustomEmoji } from '../../core/types';
import { uploadToPresignedPost } from '../../desktop/fileTransfer';
import { ConfirmDialog } from './ConfirmDialog';
import type { SettingsTabProps } from './settingsContext';
import { useLoaded } from './useLoaded';

export const EMOJI_NAME_MAX = 32;
const EMOJI_TYPES = 'image/png,image/gif,image/webp';

type ListedEmoji = CustomEmoji & { sourceServerName?: string | null };

/** A GIF by its type or by its name (any case) is animated. */
export function isAnimatedEmojiFile(file: Pick<File, 'type' | 'name'>): boolean {
  return file.type === 'image/gif' || file.name.toLowerCase().endsWith('.gif');
}

export function EmojisTab({ server, reload }: SettingsTabProps) {
  const { t, locale } = useI18n();
  const emojis = useLoaded<ListedEmoji>(
    () => serverApi.getEmojis(server.id),
    'serverSettings.emojisLoadFailed',
  );
  const [name, setName] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const [creating, setCreating] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const local = (emojis.items ?? []).filter((emoji) => !emoji.isExternal);
  const external = (emojis.items ?? []).filter((emoji) => emoji.isExternal);

  const clear = () => {
    setName('');
    setFile(null);
  };

  const create = async () => {
    if (!file) {
      toast.error(t('serverSettings.emojis.fileRequired'));
      return;
    }
    if (name.trim() === '') {
      toast.error(t('serverSettings.emojis.nameRequired'));
      return;
    }
    setCreating(true);
    try {
      const session = await serverApi.createEmojiUploadSession(server.id, {
        fileName: file.name,
        contentType: file.type,
        size: file.size,
      });
      await uploadToPresignedPost(session, file);
      await serverApi.createEmoji(
        server.id,
        name.trim(),
        session.objectKey,
        isAnimatedEmojiFile(file),
      );
      toast.success(t('serverSettings.emojis.createSuccess'));
      clear();
      await emojis.reload();
      await reload();
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.emojiCreateFailed'));
    } finally {
      setCreating(false);
    }
  };

  const changed = async () => {
    await emojis.reload();
    await reload();
  };

  return (
    <div className="server-settings-stack">
      <section className="server-settings-card emoji-create">
        <div className="server-settings-card-head">
          <h4>{t('serverSettings.emojis.createTitle')}</h4>
          <span className="invite-chip">{t('serverSettings.emojis.createChip')}</span>
        </div>
        <p className="server-settings-hint">{t('serverSettings.emojis.createBody')}</p>
        <label className="server-dialog-field">
          <span>{t('serverSettings.emojis.nameLabel')}</span>
          <input
            className="server-dialog-input"
            value={name}
            maxLength={EMOJI_NAME_MAX}
            placeholder={t('serverSettings.emojis.namePlaceholder')}
            disabled={creating}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <div className="server-dialog-field">
          <span>{t('serverSettings.emojis.fileLabel')}</span>
          <div className="server-settings-row">
            <input
              ref={input}
              type="file"
              hidden
              accept={EMOJI_TYPES}
              data-testid="emoji-file"
              onChange={(event) => {
                setFile(event.target.files?.[0] ?? null);
                event.target.value = '';
              }}
            />
            <button
              type="button"
              className="shell-button is-ghost"
              disabled={creating}
              onClick={() => input.current?.click()}
            >
              {file ? t('serverSettings.emojis.changeFile') : t('serverSettings.emojis.selectFile')}
            </button>
            <span className="server-settings-hint">
              {file ? file.name : t('serverSettings.emojis.noFile')}
            </span>
          </div>
        </div>
        <div className="server-settings-row">
          <button
            type="button"
            className="shell-button"
            disabled={creating}
            onClick={() => void create()}
          >
            {creating ? t('serverSettings.emojis.createBusy') : t('serverSettings.emojis.create')}
          </button>
          <button
            type="button"
            className="shell-button is-ghost"
            disabled={creating}
            onClick={clear}
          >
            {t('serverSettings.emojis.clear')}
          </button>
        </div>
      </section>
      <section className="server-settings-card emoji-catalog">
        <div className="server-settings-card-head">
          <h4>{t('serverSettings.emojis.catalogTitle')}</h4>
          <span className="invite-chip">{formatNumber(local.length, undefined, locale)}</span>
        </div>
        <p className="server-settings-hint">{t('serverSettings.emojis.catalogBody')}</p>
        {emojis.items === null ? (
          <p className="server-settings-empty">{t('serverSettings.emojis.loading')}</p>
        ) : local.length === 0 ? (
          <p className="server-settings-empty">{t('serverSettings.emojis.empty')}</p>
        ) : (
          <ul className="settings-list">
            {local.map((emoji) => (
              <EmojiEntry key={emoji.id} serverId={server.id} emoji={emoji} onChanged={changed} />
            ))}
          </ul>
        )}
        {external.length > 0 && (
          <>
            <h4>{t('serverSettings.emojis.externalTitle')}</h4>
            <p className="server-settings-hint">{t('serverSettings.emojis.externalBody')}</p>
            <ul className="settings-list">
              {external.map((emoji) => (
                <li key={emoji.id} className="settings-list-item">
                  <img className="emoji-preview" src={emoji.imageUrl} alt={emoji.name} />
                  <div>
                    <strong>{emoji.name}</strong>
                    <p>
                      {emoji.sourceServerName ?? ''}
                      {emoji.isAnimated ? ` • ${t('serverSettings.emojis.animated')}` : ''}
                    </p>
                  </div>
                  <span className="invite-chip">{t('serverSettings.emojis.externalChip')}</span>
                </li>
              ))}
            </ul>
          </>
        )}
      </section>
    </div>
  );
}

function EmojiEntry({
  serverId,
  emoji,
  onChanged,
}: {
  serverId: string;
  emoji: ListedEmoji;
  onChanged: () => Promise<void>;
}) {
  const { t } = useI18n();
  const [name, setName] = useState(emoji.name);
  const [busy, setBusy] = useState<'save' | 'delete' | null>(null);
  const [confirming, setConfirming] = useState(false);

  const save = async () => {
    if (name.trim() === '') {
      toast.error(t('serverSettings.emojis.nameEmpty'));
      return;
    }
    setBusy('save');
    try {
      await serverApi.updateEmoji(serverId, emoji.id, name.trim());
      toast.success(t('serverSettings.emojis.updateSuccess'));
      await onChanged();
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.emojiUpdateFailed'));
    } finally {
      setBusy(null);
    }
  };

  const remove = async () => {
    setConfirming(false);
    setBusy('delete');
    try {
      await serverApi.deleteEmoji(serverId, emoji.id);
      toast.success(t('serverSettings.emojis.deleteSuccess'));
      await onChanged();
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.emojiDeleteFailed'));
    } finally {
      setBusy(null);
    }
  };

  return (
    <li className="settings-list-item emoji-entry" data-emoji-id={emoji.id}>
      <img className="emoji-preview" src={emoji.imageUrl} alt={emoji.name} />
      <span className="invite-chip">
        {emoji.isAnimated ? t('serverSettings.emojis.animated') : t('serverSettings.emojis.static')}
      </span>
      <input
        className="server-dialog-input"
        aria-label={t('serverSettings.emojis.editName')}
        value={name}
        maxLength={EMOJI_NAME_MAX}
        disabled={busy !== null}
        onChange={(event) => setName(event.target.value)}
      />
      <button
        type="button"
        className="shell-button is-ghost"
        disabled={busy !== null}
        onClick={() => void save()}
      >
        {busy === 'save' ? t('serverSettings.emojis.saveBusy') : t('serverSettings.emojis.save')}
      </button>
      <button
        type="button"
        className="shell-button is-danger"
        disabled={busy !== null}
        onClick={() => setConfirming(true)}
      >
        {busy === 'delete'
          ? t('serverSettings.emojis.deleteBusy')
          : t('serverSettings.emojis.delete')}
      </button>
      {confirming && (
        <ConfirmDialog
          text={t('serverSettings.emojis.deleteConfirm', { name: emoji.name })}
          confirmLabel={t('serverSettings.emojis.delete')}
          onConfirm={() => void remove()}
          onCancel={() => setConfirming(false)}
        />
      )}
    </li>
  );
}
