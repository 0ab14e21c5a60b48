// Keeps the host's global push-to-talk shortcut in line with the settings
// and turns its presses and releases into the microphone's push-to-talk
// state. Registration runs one at a time; a change during a run is applied
// by one more pass.
import { t } from '../../core/i18n';
import { settingsStore } from '../../core/settings/settingsStore';
import { setPushToTalkActive } from '../../voice/pushToTalk';
import { invokeHost, isDesktopHost, listenHost } from '../hostBridge';

export const GLOBAL_SHORTCUT_EVENT = 'murvane://global-shortcut';

let registered: string | null = null;
let running: Promise<void> | null = null;
let runAgain = false;

function setStatus(
  status: 'idle' | 'registered' | 'error' | 'unsupported',
  error: string | null = null,
): void {
  settingsStore.getState().setPushToTalkRegistrationState(status, error);
}

async function unregisterCurrent(): Promise<void> {
  const current = registered;
  if (current === null) return;
  registered = null;
  try {
    await invokeHost('global_shortcut_unregister', { shortcut: current });
  } catch {
    // Already gone on the host's side.
  }
}

async function register(shortcut: string): Promise<boolean> {
  try {
    await invokeHost('global_shortcut_register', { shortcut });
    return (await invokeHost<unknown>('global_shortcut_is_registered', { shortcut })) === true;
  } catch {
    return false;
  }
}

async function supported(): Promise<boolean> {
  try {
    return (await invokeHost<unknown>('global_shortcut_supported')) === true;
  } catch {
    return false;
  }
}

async function onePass(): Promise<void> {
  const { voiceActivationMode, pushToTalkShortcut } = settingsStore.getState();
  const shortcut = pushToTalkShortcut.trim();
  if (voiceActivationMode !== 'push-to-talk') {
    await unregisterCurrent();
    setPushToTalkActive(false);
    setStatus('idle');
    return;
  }
  if (!shortcut) {
    await unregisterCurrent();
    setPushToTalkActive(false);
    setStatus('error', t('pushToTalk.shortcutRequired'));
    return;
  }
  if (shortcut === registered) {
    setStatus('registered');
    return;
  }
  await unregisterCurrent();
  if (!(await supported())) {
    setPushToTalkActive(false);
    setStatus('unsupported', t('pushToTalk.platformUnsupported'));
    return;
  }
  if (await register(shortcut)) {
    registered = shortcut;
    setStatus('registered');
  } else {
    registered = null;
    setPushToTalkActive(false);
    setStatus('error', t('pushToTalk.registerFailed'));
  }
}

/** Brings the host's registration in line with the settings (single-flight). */
export function syncPushToTalkRegistration(): Promise<void> {
  if (running) {
    runAgain = true;
    return running;
  }
  runAgain = true;
  running = (async () => {
    try {
      while (runAgain) {
        runAgain = false;
        await onePass();
      }
    } finally {
      running = null;
    }
  })();
  return running;
}

/** Keeps the shortcut registered while it runs; returns the stop. */
export function startPushToTalk(): () => void {
  if (!isDesktopHost()) {
    setStatus('unsupported', t('pushToTalk.desktopOnly'));
    return () => setStatus('idle');
  }
  const stopListening = listenHost(GLOBAL_SHORTCUT_EVENT, (payload) => {
    if (typeof payload !== 'object' || payload === null) return;
    const { shortcut, state } = payload as { shortcut?: unknown; state?: unknown };
    if (shortcut !== registered || registered === null) return;
    setPushToTalkActive(state === 'Pressed');
  });
  const unsubscribe = settingsStore.subscribe((state, previous) => {
    if (
      state.voiceActivationMode !== previous.voiceActivationMode ||
      state.pushToTalkShortcut !== previous.pushToTalkShortcut
    ) {
      void syncPushToTalkRegistration();
    }
  });
  void syncPushToTalkRegistration();
  return () => {
    unsubscribe();
    stopListening();
    setPushToTalkActive(false);
    void unregisterCurrent();
    setStatus('idle');
  };
}
