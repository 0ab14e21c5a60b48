// The two signal badges of the user panel: the hub's latency and the media
// room's connection quality, each as lit bars, a tone and a tooltip.
import type { RealtimeStatus } from '../../core/types';
import type { ConnectionQualityValue } from '../roomClient';

export type BadgeVariant = 'online' | 'offline' | 'neutral';

export interface BadgeState {
  bars: number;
  variant: BadgeVariant;
  tooltip: string;
}

export function hubBadge(status: RealtimeStatus, latencyMs: number | null): BadgeState {
  if (status === 'disconnected' || status === 'error') {
    return { bars: 4, variant: 'offline', tooltip: 'Ping • bağlantı yok' };
  }
  if (status === 'connecting') return { bars: 0, variant: 'neutral', tooltip: 'Ping • bağlanıyor' };
  if (latencyMs === null) return { bars: 3, variant: 'online', tooltip: 'Ping' };
  const bars = latencyMs <= 80 ? 4 : latencyMs <= 140 ? 3 : latencyMs <= 220 ? 2 : 1;
  return { bars, variant: 'online', tooltip: `Ping • ${Math.round(latencyMs)} ms` };
}

export function voiceBadge(input: {
  activeChannelId: string | null;
  activeConversationId: string | null;
  connecting: boolean;
  connectionQuality: ConnectionQualityValue;
}): BadgeState {
  if (!input.activeChannelId && !input.activeConversationId) {
    return { bars: 0, variant: 'neutral', tooltip: 'Ses sunucusu • bağlı değil' };
  }
  if (input.connecting)
    return { bars: 0, variant: 'neutral', tooltip: 'Ses sunucusu • bağlanıyor' };
  const prefix = input.activeConversationId ? 'Sesli sohbet' : 'Ses sunucusu';
  switch (input.connectionQuality) {
    case 'excellent':
      return { bars: 4, variant: 'online', tooltip: `${prefix} • çok iyi` };
    case 'good':
      return { bars: 3, variant: 'online', tooltip: `${prefix} • iyi` };
    case 'poor':
      return { bars: 2, variant: 'online', tooltip: `${prefix} • zayıf` };
    case 'lost':
      return { bars: 4, variant: 'offline', tooltip: `${prefix} • bağlantı koptu` };
    default:
      return { bars: 1, variant: 'neutral', tooltip: `${prefix} • ölçülüyor` };
  }
}
