import { useEffect } from 'react';
import { useI18n } from '../i18n';
import { conversationStore, notificationStore, serverStore, workspaceStore } from '../stores';
import { followUpSelection, sortConversations } from './conversations';
import type { ShellNavigation } from './navigation';
import { shellPageStore, useShellPageStore } from './pageStore';
import { shellServices } from './services';
import { runApplicationStartup } from './startup';
import { WorkspaceFrame } from './WorkspaceFrame';

function LoadingCard() {
  const { t } = useI18n();
  return (
    <div className="loading-screen">
      <section className="loading-card" role="status">
        <span className="shell-kicker">{t('app.page.loading.kicker')}</span>
        <h2 className="loading-card-title">{t('app.page.loading.title')}</h2>
        <p className="loading-card-body">{t('app.page.loading.body')}</p>
        <div className="loading-card-status">
          <span className="loading-card-pulse" aria-hidden="true" />
          {t('app.page.loading.status')}
        </div>
      </section>
    </div>
  );
}

/** Keeps the social workspace's conversation selection pointing at a listed conversation. */
function runConversationFollowUp(): void {
  const workspace = workspaceStore.getState();
  const next = followUpSelection(sortConversations(conversationStore.getState().summaries), {
    selectedConversationId: workspace.selectedConversationId,
    selectedDirectConversationId: workspace.selectedDirectContact?.directConversationId ?? null,
    hasDirectContact: workspace.selectedDirectContact !== null,
    hasSelectedFriend: workspace.selectedFriendId !== null,
  });
  if (next !== undefined) workspace.setSelectedConversationId(next);
}

/**
 * Fetches the full member list of every server where the user may invite
 * and that list is not held yet; invitations need it. Failures are ignored,
 * and each server is tried once per page.
 */
function watchInviteMemberLists(nav: ShellNavigation): () => void {
  const tried = new Set<string>();
  const check = () => {
    const { servers, members } = serverStore.getState();
    for (const server of servers) {
      if (tried.has(server.id) || members[server.id]) continue;
      if (!(server.currentUserPermissions ?? []).includes('CreateInvites')) continue;
      tried.add(server.id);
      nav.fullMemberList(server.id).catch(() => undefined);
    }
  };
  check();
  return serverStore.subscribe(check);
}

export interface ApplicationPageProps {
  navigation: ShellNavigation;
}

/** The signed-in page: the first load, then the workspace frame. */
export function ApplicationPage({ navigation }: ApplicationPageProps) {
  const loading = useShellPageStore((state) => state.loading);

  useEffect(() => {
    let cancelled = false;
    const services = shellServices();
    shellPageStore.getState().setLoading(true);
    services.realtime.setSnapshotLoader(navigation.refreshServerStructure);
    runApplicationStartup(navigation, services, () => cancelled)
      .catch((error: unknown) => console.warn('[app] the first load failed', error))
      .finally(() => {
        if (!cancelled) shellPageStore.getState().setLoading(false);
      });
    return () => {
      cancelled = true;
      notificationStore.getState().reset();
      services.realtime.stopSignalR().catch((error: unknown) => {
        console.warn('[app] stopping the realtime connection failed', error);
      });
      shellPageStore.getState().reset();
    };
  }, [navigation]);

  useEffect(() => {
    runConversationFollowUp();
    const stopConversations = conversationStore.subscribe((state, previous) => {
      if (state.summaries !== previous.summaries) runConversationFollowUp();
    });
    const stopWorkspace = workspaceStore.subscribe((state, previous) => {
      if (
        state.selectedConversationId !== previous.selectedConversationId ||
        state.selectedDirectContact !== previous.selectedDirectContact ||
        state.selectedFriendId !== previous.selectedFriendId
      ) {
        runConversationFollowUp();
      }
    });
    return () => {
      stopConversations();
      stopWorkspace();
    };
  }, []);

  useEffect(() => watchInviteMemberLists(navigation), [navigation]);

  return loading ? <LoadingCard /> : <WorkspaceFrame />;
}
