// The join and leave sounds: preloaded once, played as clones so two sounds
// can overlap, at the room-sounds volume. A refused start is ignored.
import { settingsStore } from '../core/settings/settingsStore';

export const JOIN_SOUND_URL = '/sounds/voice/join.wav';
export const LEAVE_SOUND_URL = '/sounds/voice/out.wav';

const preloaded = new Map<string, HTMLAudioElement>();
const playing = new Set<HTMLAudioElement>();

function preload(url: string): HTMLAudioElement {
  let element = preloaded.get(url);
  if (!element) {
    element = new Audio(url);
    element.preload = 'auto';
    preloaded.set(url, element);
  }
  return element;
}

export function preloadRoomSounds(): void {
  preload(JOIN_SOUND_URL);
  preload(LEAVE_SOUND_URL);
}

function play(url: string): void {
  const clone = preload(url).cloneNode(true) as HTMLAudioElement;
  clone.volume = Math.min(1, Math.max(0, settingsStore.getState().roomSoundEffectsVolume / 100));
  clone.dataset.roomSound = url === JOIN_SOUND_URL ? 'join' : 'leave';
  playing.add(clone);
  const release = () => playing.delete(clone);
  clone.addEventListener('ended', release, { once: true });
  clone.addEventListener('error', release, { once: true });
  try {
    void clone.play().catch(release);
  } catch {
    release();
  }
}

export function playJoinSound(): void {
  play(JOIN_SOUND_URL);
}

export function playLeaveSound(): void {
  play(LEAVE_SOUND_URL);
}

/** Sounds started and not yet ended (for tests and diagnostics). */
export function playingRoomSounds(): ReadonlySet<HTMLAudioElement> {
  return playing;
}
