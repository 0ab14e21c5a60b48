// Entries and ranking of the quick switcher.
import type { Translate } from '../i18n';
import type { IdMap } from '../stores';
import type { Channel, ConversationSummary, Server } from '../types';
import { sortConversations } from './conversations';

/** Rows the switcher shows at most. */
export const QUICK_SWITCHER_LIMIT = 30;

export type QuickSwitcherEntry =
  | { kind: 'server'; id: string; name: string; iconUrl: string | null }
  | {
      kind: 'channel';
      id: string;
      name: string;
      serverId: string;
      serverName: string;
      channelType: 'text' | 'voice';
    }
  | { kind: 'conversation'; id: string; name: string; detail: string };

export interface QuickSwitcherSources {
  servers: Server[];
  channels: IdMap<Channel[]>;
  summaries: IdMap<ConversationSummary>;
  currentUserId: string | null;
}

function visible(channel: Channel): boolean {
  const flags: readonly string[] = channel.effectivePermissions ?? [];
  return flags.includes('ViewChannel') || flags.includes('Administrator');
}

export function conversationName(
  summary: ConversationSummary,
  currentUserId: string | null,
  t: Translate,
): string {
  if (summary.name) return summary.name;
  const others = (summary.members ?? [])
    .filter((member) => member.userId !== currentUserId)
    .map((member) => member.displayName || member.username)
    .filter((name) => name);
  return others.length > 0 ? others.join(', ') : t('quickSwitcher.unknown');
}

/** Every server followed by its visible channels, then every conversation. */
export function buildQuickSwitcherEntries(
  sources: QuickSwitcherSources,
  t: Translate,
): QuickSwitcherEntry[] {
  const entries: QuickSwitcherEntry[] = [];
  for (const server of sources.servers) {
    entries.push({
      kind: 'server',
      id: server.id,
      name: server.name,
      iconUrl: server.iconUrl ?? null,
    });
    for (const channel of sources.channels[server.id] ?? []) {
      if (channel.type !== 'text' && channel.type !== 'voice') continue;
      if (!visible(channel)) continue;
      entries.push({
        kind: 'channel',
        id: channel.id,
        name: channel.name,
        serverId: server.id,
        serverName: server.name,
        channelType: channel.type === 'voice' ? 'voice' : 'text',
      });
    }
  }
  for (const summary of sortConversations(sources.summaries)) {
    entries.push({
      kind: 'conversation',
      id: summary.id,
      name: conversationName(summary, sources.currentUserId, t),
      detail:
        summary.type === 'group'
          ? t('quickSwitcher.groupDmDetail', { count: (summary.members ?? []).length })
          : t('quickSwitcher.directDmDetail'),
    });
  }
  return entries;
}

/** How well a name matches a lower-cased query; null drops the entry. */
export function scoreName(name: string, query: string): number | null {
  const lower = name.toLowerCase();
  if (lower === query) return 1000;
  if (lower.startsWith(query)) return 500;
  const at = lower.indexOf(query);
  return at < 0 ? null : 200 - at;
}

/** The rows for a query: best first, equal scores in built order, at most 30. */
export function searchQuickSwitcher(
  entries: QuickSwitcherEntry[],
  rawQuery: string,
): QuickSwitcherEntry[] {
  const query = rawQuery.trim().toLowerCase();
  if (query === '') return entries.slice(0, QUICK_SWITCHER_LIMIT);
  const scored: { entry: QuickSwitcherEntry; score: number; order: number }[] = [];
  entries.forEach((entry, order) => {
    const score = scoreName(entry.name, query);
    if (score !== null) scored.push({ entry, score, order });
  });
  scored.sort((a, b) => b.score - a.score || a.order - b.order);
  return scored.slice(0, QUICK_SWITCHER_LIMIT).map((item) => item.entry);
}
