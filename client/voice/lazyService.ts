// The voice service lives in its own file with the media room client and the
// noise suppression, fetched on first use (and ahead when the page is idle);
// everything outside that file reaches the service through here.
import { loadOnce, prefetchWhenIdle } from '../core/shell/lazyView';
import type { VoiceService } from './voiceService';

export const loadVoiceService = loadOnce(() =>
  import('./runtime').then((module) => module.voiceService()),
);
prefetchWhenIdle(loadVoiceService);

/** Runs `call` on the voice service once it is loaded. */
export function withVoiceService<T>(call: (service: VoiceService) => T | Promise<T>): Promise<T> {
  return loadVoiceService().then(call);
}
