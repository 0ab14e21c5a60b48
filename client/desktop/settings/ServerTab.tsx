// Mention notifications in the server on screen. The switch moves at once and
// moves back when the service refuses.
import { useState } from 'react';
import { getApiErrorText, serverApi } from '../../core/api';
import { useI18n } from '../../core/i18n';
import { useAuthStore } from '../../core/session/authStore';
import { serverStore, useServerStore } from '../../core/stores/serverStore';
import { toast } from '../../core/stores/toastStore';
import { TabHeader, ToggleSection } from './settingsParts';

export function ServerTab() {
  const { t } = useI18n();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const serverId = useServerStore((state) => state.activeServerId);
  const server = useServerStore((state) =>
    state.servers.find((entry) => entry.id === state.activeServerId),
  );
  const member = useServerStore((state) =>
    serverId && userId
      ? state.members[serverId]?.find((entry) => entry.userId === userId)
      : undefined,
  );
  const [saving, setSaving] = useState(false);

  if (!serverId || !server || !userId || !member) return null;

  const toggle = async () => {
    const previous = member.mentionsEnabled;
    const next = !previous;
    const store = serverStore.getState();
    store.updateMemberMentionsEnabled(serverId, userId, next);
    setSaving(true);
    try {
      const answer = await serverApi.updateOwnMentionPreference(serverId, next);
      serverStore
        .getState()
        .updateMemberMentionsEnabled(serverId, answer.userId, answer.mentionsEnabled);
    } catch (error) {
      serverStore.getState().updateMemberMentionsEnabled(serverId, userId, previous);
      toast.error(getApiErrorText(error, 'settings.toast.serverMentionsFailed'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <TabHeader
        kicker={t('settings.server.kicker')}
        title={server.name}
        subtitle={t('settings.server.mentionsSubtitle')}
      />
      <div className="settings-tab-body">
        <ToggleSection
          className="settings-server-mentions"
          title={t('settings.server.mentionsTitle')}
          on={member.mentionsEnabled}
          disabled={saving}
          onToggle={() => void toggle()}
        />
      </div>
    </>
  );
}
