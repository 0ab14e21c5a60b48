import { useI18n } from '../i18n';
import { useServerStore, useWorkspaceStore } from '../stores';
import type { Channel } from '../types';
import { useShellPageStore } from './pageStore';
import { shellRegions, useShellNavigation } from './regions';
import { shellServices } from './services';

/** The topic of the server's first text channel that has one, else the default line. */
export function focusTextOf(channels: Channel[], fallback: string): string {
  const topic = channels.find((channel) => channel.type === 'text' && channel.topic?.trim())?.topic;
  return topic ?? fallback;
}

function MemberPlaceholder() {
  const { t } = useI18n();
  return (
    <section className="shell-placeholder">
      <span className="shell-placeholder-mark" aria-hidden="true">
        NS
      </span>
      <h3 className="shell-placeholder-title">{t('app.page.memberPlaceholder.title')}</h3>
      <p className="shell-placeholder-body">{t('app.page.memberPlaceholder.body')}</p>
    </section>
  );
}

function ChannelPlaceholder() {
  const { t } = useI18n();
  return (
    <section className="shell-placeholder">
      <span className="shell-kicker">{t('app.page.channelPlaceholder.kicker')}</span>
      <h3 className="shell-placeholder-title">{t('app.page.channelPlaceholder.title')}</h3>
      <p className="shell-placeholder-body">{t('app.page.channelPlaceholder.body')}</p>
    </section>
  );
}

function EmptyWorkspace() {
  const { t } = useI18n();
  return (
    <section className="shell-empty-state">
      <span className="shell-kicker">{t('empty.kicker')}</span>
      <h2 className="shell-empty-title">{t('empty.title')}</h2>
      <p className="shell-empty-body">{t('empty.body')}</p>
      <button
        type="button"
        className="shell-button"
        onClick={() => shellServices().desktop.openAddServer()}
      >
        {t('empty.addServer')}
      </button>
    </section>
  );
}

function WaitingPanel({ focusText }: { focusText: string }) {
  const { t } = useI18n();
  return (
    <section className="center-panel">
      <span className="shell-kicker">{t('app.page.channelContent.readyKicker')}</span>
      <h2 className="center-panel-title">{t('app.page.channelContent.waitingTitle')}</h2>
      <p className="center-panel-body">{t('app.page.channelContent.waitingBody')}</p>
      <div className="center-panel-card">
        <span className="shell-kicker">{t('app.page.channelContent.focusKicker')}</span>
        <strong>{t('app.page.channelContent.noActiveChannel')}</strong>
        <p>{focusText}</p>
      </div>
    </section>
  );
}

const NO_CHANNELS: Channel[] = [];

/** What the centre shows for the server on screen: first match wins. */
function ChannelContent({ serverId }: { serverId: string }) {
  const { t } = useI18n();
  const regions = shellRegions();
  const channels = useServerStore((state) => state.channels[serverId] ?? NO_CHANNELS);
  const memberCount = useServerStore((state) => state.members[serverId]?.length ?? 0);
  const activeChannelId = useServerStore((state) => state.activeChannelId);
  const activeTextChannelId = useServerStore((state) => state.activeTextChannelId);
  const viewingShare = shellServices().voice.useScreenShareInServer(serverId);

  if (viewingShare) return <regions.ScreenShareView serverId={serverId} />;
  const active = channels.find((channel) => channel.id === activeChannelId);
  if (active?.type === 'voice') {
    return <regions.VoiceChannelView serverId={serverId} channelId={active.id} />;
  }
  const focusText = focusTextOf(channels, t('app.page.serverFocusDefault'));
  const text =
    active?.type === 'text'
      ? active
      : channels.find((channel) => channel.id === activeTextChannelId && channel.type === 'text');
  if (text) {
    return (
      <regions.ChannelChat
        key={text.id}
        serverId={serverId}
        channelId={text.id}
        focusText={focusText}
        memberCount={memberCount}
      />
    );
  }
  return <WaitingPanel focusText={focusText} />;
}

/** The three regions and the bottom rail, by workspace. */
export function WorkspaceFrame() {
  const regions = shellRegions();
  const navigation = useShellNavigation();
  const workspace = useWorkspaceStore((state) => state.activeWorkspace);
  const activeServerId = useServerStore((state) => state.activeServerId);
  const groupDialogOpen = useShellPageStore((state) => state.groupDialogOpen);
  const groupSubmitting = useShellPageStore((state) => state.groupSubmitting);
  const setGroupDialogOpen = useShellPageStore((state) => state.setGroupDialogOpen);
  const shareSettingsOpen = useShellPageStore((state) => state.screenShareSettingsOpen);
  const setShareSettingsOpen = useShellPageStore((state) => state.setScreenShareSettingsOpen);

  const social = workspace === 'friends';
  const serverId = social ? null : activeServerId;

  return (
    <div className="workspace-page">
      <div className="workspace-grid">
        <aside className="members-panel">
          {social ? (
            <regions.ConversationList />
          ) : serverId ? (
            <regions.MembersSidebar
              serverId={serverId}
              onLoadMore={() => void navigation.loadMoreMembers()}
            />
          ) : (
            <MemberPlaceholder />
          )}
        </aside>
        <section className="workspace-center">
          {social ? (
            <regions.SocialCentre />
          ) : serverId ? (
            <ChannelContent serverId={serverId} />
          ) : (
            <EmptyWorkspace />
          )}
        </section>
        <aside className="channel-panel">
          {social ? (
            <regions.SocialPanel />
          ) : serverId ? (
            <regions.ChannelSidebar serverId={serverId} />
          ) : (
            <ChannelPlaceholder />
          )}
        </aside>
      </div>
      <footer className="workspace-bottom-rail">
        <regions.NotificationLauncher />
        <regions.ServerRail />
        <regions.UserDock />
      </footer>
      <regions.ScreenShareSettingsDialog
        open={shareSettingsOpen}
        onClose={() => setShareSettingsOpen(false)}
      />
      <regions.GroupDialog
        open={groupDialogOpen}
        submitting={groupSubmitting}
        onClose={() => setGroupDialogOpen(false)}
        onCreate={(memberIds, name) => void navigation.createGroup(memberIds, name)}
      />
      <regions.MemberPopout />
      <regions.ProfileDialog />
    </div>
  );
}
