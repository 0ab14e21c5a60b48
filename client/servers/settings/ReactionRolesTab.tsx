// Reaction roles tab: bind an emoji on a message to a role, and the bindings.
import { useState } from 'react';
import { serverApi } from '../../core/api/endpoints/server';
import { getApiErrorText } from '../../core/api/errorText';
import type { ReactionRoleBinding } from '../../core/api/models';
import { useI18n } from '../../core/i18n';
import { toast, useServerStore } from '../../core/stores';
import type { Channel } from '../../core/types';
import { sortRoles } from '../permissions';
import { emojiKeyDisplay, normalizeEmojiKey } from './reactionRoleKey';
import type { SettingsTabProps } from './settingsContext';
import { useLoaded } from './useLoaded';

const NO_CHANNELS: Channel[] = [];

export function ReactionRolesTab({ server, roles }: SettingsTabProps) {
  const { t, locale } = useI18n();
  const channels = useServerStore((state) => state.channels[server.id] ?? NO_CHANNELS);
  const textChannels = channels.filter((channel) => channel.type === 'text');
  const grantable = sortRoles(
    roles.filter((role) => !role.isSystemDefault),
    locale,
  );
  const bindings = useLoaded<ReactionRoleBinding>(
    () => serverApi.getReactionRoleBindings(server.id),
    'reactionRoles.loadFailed',
    { toastOnFailure: false },
  );
  const [channelId, setChannelId] = useState('');
  const [messageId, setMessageId] = useState('');
  const [emoji, setEmoji] = useState('');
  const [roleId, setRoleId] = useState('');
  const [creating, setCreating] = useState(false);
  const [removing, setRemoving] = useState<string | null>(null);
  const emojiKey = normalizeEmojiKey(emoji);
  const ready = channelId !== '' && messageId.trim() !== '' && emojiKey !== null && roleId !== '';

  const create = async () => {
    if (!ready || emojiKey === null) return;
    setCreating(true);
    try {
      await serverApi.createReactionRoleBinding(server.id, {
        channelId,
        messageId: messageId.trim(),
        emojiKey,
        roleId,
      });
      toast.success(t('reactionRoles.createSuccess'));
      setMessageId('');
      setEmoji('');
      await bindings.reload();
    } catch (error) {
      toast.error(getApiErrorText(error, 'reactionRoles.createFailed'));
    } finally {
      setCreating(false);
    }
  };

  const remove = async (binding: ReactionRoleBinding) => {
    setRemoving(binding.id);
    try {
      await serverApi.deleteReactionRoleBinding(server.id, binding.id);
      toast.success(t('reactionRoles.deleteSuccess'));
      await bindings.reload();
    } catch (error) {
      toast.error(getApiErrorText(error, 'reactionRoles.deleteFailed'));
    } finally {
      setRemoving(null);
    }
  };

  return (
    <div className="server-settings-stack">
      <section className="server-settings-card">
        <h4>{t('reactionRoles.formTitle')}</h4>
        <p className="server-settings-hint">{t('reactionRoles.formSubtitle')}</p>
        <label className="server-dialog-field">
          <span>{t('reactionRoles.channelLabel')}</span>
          <select
            className="server-dialog-input"
            value={channelId}
            onChange={(event) => setChannelId(event.target.value)}
          >
            <option value="">{t('reactionRoles.channelPlaceholder')}</option>
            {textChannels.map((channel) => (
              <option key={channel.id} value={channel.id}>
                #{channel.name}
              </option>
            ))}
          </select>
        </label>
        <label className="server-dialog-field">
          <span>{t('reactionRoles.messageIdLabel')}</span>
          <input
            className="server-dialog-input"
            value={messageId}
            placeholder={t('reactionRoles.messageIdPlaceholder')}
            onChange={(event) => setMessageId(event.target.value)}
          />
          <span className="server-dialog-hint">{t('reactionRoles.messageIdHint')}</span>
        </label>
        <label className="server-dialog-field">
          <span>{t('reactionRoles.emojiLabel')}</span>
          <input
            className="server-dialog-input"
            value={emoji}
            placeholder={t('reactionRoles.emojiPlaceholder')}
            onChange={(event) => setEmoji(event.target.value)}
          />
          <span className="server-dialog-hint">{t('reactionRoles.emojiHint')}</span>
        </label>
        <label className="server-dialog-field">
          <span>{t('reactionRoles.roleLabel')}</span>
          <select
            className="server-dialog-input"
            value={roleId}
            onChange={(event) => setRoleId(event.target.value)}
          >
            <option value="">{t('reactionRoles.rolePlaceholder')}</option>
            {grantable.map((role) => (
              <option key={role.id} value={role.id}>
                {role.name}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          className="shell-button"
          disabled={!ready || creating}
          onClick={() => void create()}
        >
          {creating ? t('reactionRoles.creating') : t('reactionRoles.create')}
        </button>
      </section>
      <section className="server-settings-card">
        <h4>{t('reactionRoles.listTitle')}</h4>
        <p className="server-settings-hint">{t('reactionRoles.listSubtitle')}</p>
        {bindings.error !== null ? (
          <p className="server-settings-empty">{bindings.error}</p>
        ) : bindings.items === null ? (
          <p className="server-settings-empty">{t('common.loading')}</p>
        ) : bindings.items.length === 0 ? (
          <p className="server-settings-empty">{t('reactionRoles.empty')}</p>
        ) : (
          <ul className="settings-list">
            {bindings.items.map((binding) => {
              const shown = emojiKeyDisplay(binding.emojiKey);
              const channel = channels.find((entry) => entry.id === binding.channelId);
              const role = roles.find((entry) => entry.id === binding.roleId);
              return (
                <li key={binding.id} className="settings-list-item">
                  <span className="reaction-role-emoji">
                    {shown.kind === 'custom' ? t('reactionRoles.customEmojiLabel') : shown.text}
                  </span>
                  <div>
                    <strong>{channel ? channel.name : binding.channelId}</strong>
                    <p>
                      {t('reactionRoles.rowSummary', {
                        role: role ? role.name : binding.roleId,
                        messageId: binding.messageId.slice(0, 8),
                      })}
                    </p>
                  </div>
                  <button
                    type="button"
                    className="shell-button is-ghost"
                    disabled={removing !== null}
                    onClick={() => void remove(binding)}
                  >
                    {removing === binding.id
                      ? t('reactionRoles.deleting')
                      : t('reactionRoles.delete')}
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}
