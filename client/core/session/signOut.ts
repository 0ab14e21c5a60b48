// The orderly sign-out: leave voice, stop the realtime connection, forget the
// stored session and empty every account store, in this fixed order. The
// voice service and the realtime module plug their steps in at start-up.
import {
  channelMessageStore,
  conversationStore,
  friendsStore,
  presencePreferenceStore,
  readStateStore,
  realtimeStatusStore,
  serverStore,
  workspaceStore,
} from '../stores';
import { clearStoredSession } from './storedSession';

export interface SignOutSteps {
  /** Leaves the active voice session, if any. */
  leaveVoice: () => Promise<void> | void;
  /** Stops the realtime connection (status `disconnected`, own member status `offline`). */
  stopRealtime: () => Promise<void> | void;
  /** Complete reset of the voice store. */
  resetVoiceStore: () => void;
}

function notWiredYet(step: string) {
  return () => {
    console.info(`[auth] sign-out step "${step}" is not wired yet`);
  };
}

const defaultSteps: SignOutSteps = {
  leaveVoice: notWiredYet('leave voice'),
  stopRealtime: notWiredYet('stop realtime'),
  resetVoiceStore: notWiredYet('reset voice store'),
};

let steps: SignOutSteps = { ...defaultSteps };

/** Plugs in the steps owned by other modules; steps not given keep their current value. */
export function configureSignOut(overrides: Partial<SignOutSteps>): void {
  steps = { ...steps, ...overrides };
}

/** Back to the unwired defaults (tests). */
export function resetSignOutSteps(): void {
  steps = { ...defaultSteps };
}

async function runStep(name: string, step: () => Promise<void> | void): Promise<void> {
  try {
    await step();
  } catch (error) {
    // A failing step must not keep the user signed in.
    console.warn(`[auth] sign-out step "${name}" failed`, error);
  }
}

/** Steps 1 to 4 of the orderly sign-out; the AuthStore clears its own fields after. */
export async function runSignOutSteps(): Promise<void> {
  await runStep('leave voice', () => steps.leaveVoice());
  await runStep('stop realtime', () => steps.stopRealtime());
  clearStoredSession();
  const resets: [string, () => void][] = [
    ['presence preference', () => presencePreferenceStore.getState().reset()],
    ['channel messages', () => channelMessageStore.getState().reset()],
    ['realtime status', () => realtimeStatusStore.getState().reset()],
    ['servers', () => serverStore.getState().reset()],
    ['read states', () => readStateStore.getState().reset()],
    ['voice', () => steps.resetVoiceStore()],
    ['friends', () => friendsStore.getState().reset()],
    ['conversations', () => conversationStore.getState().reset()],
    ['workspace', () => workspaceStore.getState().reset()],
  ];
  for (const [name, reset] of resets) await runStep(`reset ${name}`, reset);
}
