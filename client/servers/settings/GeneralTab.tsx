// General tab: avatar and banner uploads, the name, the vanity invite code
// and the summary cards. Everything needs the server settings right.
import { useRef, useState } from 'react';
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import type { UploadFileInfo, UploadSession } from '../../core/api/models';
import { formatDate, formatNumber, useI18n } from '../../core/i18n';
import { toast } from '../../core/stores';
import type { Server } from '../../core/types';
import { uploadToPresignedPost } from '../../desktop/fileTransfer';
import { hasServerPermission, isServerOwner } from '../permissions';
import type { SettingsTabProps } from './settingsContext';
import { sanitizeVanityInput, vanityCodeToSend } from './vanityCode';

export const SERVER_NAME_MAX = 100;
const SERVER_IMAGE_TYPES = 'image/png,image/jpeg,image/webp';

/** The first letters of the name's first two words, upper case. */
export function serverInitials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => Array.from(word)[0] ?? '')
    .join('')
    .toUpperCase();
}

function fileInfo(file: File): UploadFileInfo {
  return { fileName: file.name, contentType: file.type, size: file.size };
}

type ImageKind = 'icon' | 'background';

const IMAGE_TEXTS: Record<
  ImageKind,
  { updated: string; removed: string; uploadFailed: string; removeFailed: string }
> = {
  icon: {
    updated: 'serverSettings.general.iconUpdated',
    removed: 'serverSettings.general.iconRemoved',
    uploadFailed: 'serverSettings.avatarUploadFailed',
    removeFailed: 'serverSettings.avatarRemoveFailed',
  },
  background: {
    updated: 'serverSettings.general.backgroundUpdated',
    removed: 'serverSettings.general.backgroundRemoved',
    uploadFailed: 'serverSettings.bannerUploadFailed',
    removeFailed: 'serverSettings.bannerRemoveFailed',
  },
};

export function GeneralTab({ server, userId, storeServer, reload, close }: SettingsTabProps) {
  const { t, locale } = useI18n();
  const allowed = hasServerPermission(server, 'ManageServerSettings', userId);
  const owner = isServerOwner(server, userId);
  const [name, setName] = useState(server.name);
  const [saving, setSaving] = useState(false);
  const [vanity, setVanity] = useState(server.vanityCode ?? '');
  const [savingVanity, setSavingVanity] = useState(false);
  const [uploading, setUploading] = useState<ImageKind | null>(null);
  const iconInput = useRef<HTMLInputElement>(null);
  const backgroundInput = useRef<HTMLInputElement>(null);

  const upload = async (kind: ImageKind, file: File) => {
    setUploading(kind);
    try {
      const session: UploadSession =
        kind === 'icon'
          ? await serverApi.createIconUploadSession(server.id, fileInfo(file))
          : await serverApi.createBackgroundUploadSession(server.id, fileInfo(file));
      await uploadToPresignedPost(session, file);
      const updated: Server =
        kind === 'icon'
          ? await serverApi.finalizeIconUpload(server.id, session.objectKey)
          : await serverApi.finalizeBackgroundUpload(server.id, session.objectKey);
      storeServer(updated);
      await reload();
      toast.success(t(IMAGE_TEXTS[kind].updated));
    } catch (error) {
      toast.error(getApiErrorText(error, IMAGE_TEXTS[kind].uploadFailed));
    } finally {
      setUploading(null);
    }
  };

  const remove = async (kind: ImageKind) => {
    try {
      const updated =
        kind === 'icon'
          ? await serverApi.deleteIcon(server.id)
          : await serverApi.deleteBackground(server.id);
      storeServer(updated);
      await reload();
      toast.success(t(IMAGE_TEXTS[kind].removed));
    } catch (error) {
      toast.error(getApiErrorText(error, IMAGE_TEXTS[kind].removeFailed));
    }
  };

  const save = async () => {
    const trimmed = name.trim();
    if (trimmed === '') return;
    setSaving(true);
    try {
      const updated = await serverApi.update(server.id, trimmed);
      storeServer(updated);
      toast.success(t('serverSettings.general.updateSuccess'));
      await reload();
      close();
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.updateFailed'));
    } finally {
      setSaving(false);
    }
  };

  const saveVanity = async () => {
    setSavingVanity(true);
    try {
      const updated = await serverApi.setVanityCode(server.id, vanityCodeToSend(vanity));
      storeServer(updated);
      toast.success(t('serverSettings.general.vanitySaveSuccess'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'serverSettings.general.vanitySaveFailed'));
    } finally {
      setSavingVanity(false);
    }
  };

  const imageButtons = (kind: ImageKind) => {
    const present = kind === 'icon' ? !!server.iconUrl : !!server.backgroundUrl;
    const input = kind === 'icon' ? iconInput : backgroundInput;
    const label =
      uploading === kind
        ? t(`serverSettings.general.${kind}Uploading`)
        : t(`serverSettings.general.${kind}${present ? 'Change' : 'Add'}`);
    return (
      <div className="server-settings-row">
        <input
          ref={input}
          type="file"
          hidden
          accept={SERVER_IMAGE_TYPES}
          data-testid={`server-${kind}-file`}
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = '';
            if (file) void upload(kind, file);
          }}
        />
        <button
          type="button"
          className="shell-button"
          disabled={!allowed || uploading !== null}
          onClick={() => input.current?.click()}
        >
          {label}
        </button>
        {present && (
          <button
            type="button"
            className="shell-button is-ghost"
            disabled={!allowed || uploading !== null}
            onClick={() => void remove(kind)}
          >
            {t(`serverSettings.general.remove${kind === 'icon' ? 'Icon' : 'Background'}`)}
          </button>
        )}
      </div>
    );
  };

  const currentVanity = (server.vanityCode ?? '').toLowerCase();
  return (
    <div className="server-settings-stack">
      <section className="server-settings-card">
        <div
          className="server-settings-banner"
          style={{
            backgroundImage: server.backgroundUrl
              ? `linear-gradient(180deg, rgba(9,12,20,0.2), rgba(9,12,20,0.85)), url("${server.backgroundUrl}")`
              : undefined,
          }}
        >
          <span className="shell-kicker">{t('serverSettings.general.bannerKicker')}</span>
          <p>{t('serverSettings.general.bannerBody')}</p>
        </div>
        <h4>{t('serverSettings.general.appearanceTitle')}</h4>
        <p className="server-settings-hint">{t('serverSettings.general.appearanceBody')}</p>
        <div className="server-settings-appearance">
          <span className="server-settings-avatar">
            {server.iconUrl ? <img src={server.iconUrl} alt="" /> : serverInitials(server.name)}
          </span>
          <div>
            {imageButtons('icon')}
            {imageButtons('background')}
          </div>
        </div>
      </section>
      <section className="server-settings-card">
        <div className="server-settings-card-head">
          <h4>{t('serverSettings.general.identityTitle')}</h4>
          <span className="invite-chip">
            {owner ? t('serverSettings.general.ownerChip') : t('serverSettings.general.adminChip')}
          </span>
        </div>
        <p className="server-settings-hint">{t('serverSettings.general.identityBody')}</p>
        <label className="server-dialog-field">
          <span>{t('serverSettings.general.nameLabel')}</span>
          <input
            className="server-dialog-input"
            value={name}
            maxLength={SERVER_NAME_MAX}
            disabled={!allowed || saving}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <button
          type="button"
          className="shell-button"
          disabled={!allowed || saving || name.trim() === ''}
          onClick={() => void save()}
        >
          {saving ? t('serverSettings.general.saveBusy') : t('serverSettings.general.save')}
        </button>
        <label className="server-dialog-field">
          <span>{t('serverSettings.general.vanityLabel')}</span>
          <input
            className="server-dialog-input"
            value={vanity}
            placeholder={t('serverSettings.general.vanityPlaceholder')}
            disabled={!allowed || savingVanity}
            onChange={(event) => setVanity(sanitizeVanityInput(event.target.value))}
          />
          <span className="server-dialog-hint">{t('serverSettings.general.vanityHint')}</span>
        </label>
        <button
          type="button"
          className="shell-button is-ghost"
          disabled={!allowed || savingVanity || vanity.trim().toLowerCase() === currentVanity}
          onClick={() => void saveVanity()}
        >
          {savingVanity
            ? t('serverSettings.general.vanitySaving')
            : t('serverSettings.general.vanitySave')}
        </button>
      </section>
      <section className="server-settings-card">
        <h4>{t('serverSettings.general.summaryTitle')}</h4>
        <p className="server-settings-hint">{t('serverSettings.general.summaryBody')}</p>
        <dl className="server-settings-summary">
          <div>
            <dt>{t('serverSettings.general.memberLabel')}</dt>
            <dd>{formatNumber(server.memberCount, undefined, locale)}</dd>
          </div>
          <div>
            <dt>{t('serverSettings.general.ownershipLabel')}</dt>
            <dd>
              {owner
                ? t('serverSettings.general.ownershipSelf')
                : t('serverSettings.general.ownershipOther')}
            </dd>
          </div>
          <div>
            <dt>{t('serverSettings.general.createdAtLabel')}</dt>
            <dd>{formatDate(server.createdAt, undefined, locale)}</dd>
          </div>
          <div>
            <dt>{t('serverSettings.general.appearanceLabel')}</dt>
            <dd>
              {server.iconUrl || server.backgroundUrl
                ? t('serverSettings.general.appearanceRich')
                : t('serverSettings.general.appearanceDefault')}
            </dd>
          </div>
        </dl>
      </section>
    </div>
  );
}
