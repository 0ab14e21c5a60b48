// The six screen-share quality profiles (three sizes × two frame rates) and
// the content hint each start derives from its profile.
import type { ScreenSharePreferences } from './voiceStore';

export interface ScreenShareProfile {
  width: number;
  height: number;
  frameRate: number;
  maxBitrate: number;
  contentHint: 'motion' | 'detail' | 'text';
}

const SIZES = {
  '720p': { width: 1280, height: 720, bitrate30: 2_500_000, bitrate60: 4_000_000 },
  '900p': { width: 1600, height: 900, bitrate30: 3_500_000, bitrate60: 5_500_000 },
  '1080p': { width: 1920, height: 1080, bitrate30: 5_000_000, bitrate60: 8_000_000 },
} as const;

export function screenShareProfile(preferences: ScreenSharePreferences): ScreenShareProfile {
  const size = SIZES[preferences.resolution] ?? SIZES['1080p'];
  const fast = preferences.frameRate >= 60;
  return {
    width: size.width,
    height: size.height,
    frameRate: preferences.frameRate,
    maxBitrate: fast ? size.bitrate60 : size.bitrate30,
    contentHint: fast ? 'motion' : preferences.resolution === '1080p' ? 'detail' : 'text',
  };
}

export type SurfaceKey = 'browser' | 'window' | 'monitor' | 'default';

export function surfaceKey(displaySurface: unknown): SurfaceKey {
  return displaySurface === 'browser' || displaySurface === 'window' || displaySurface === 'monitor'
    ? displaySurface
    : 'default';
}
