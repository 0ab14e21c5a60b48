// A stand-in for the host bridge in unit tests.
import { vi } from 'vitest';
import type { HostBridge, HostEventHandler } from './hostBridge';

export function installFakeHost(answer: (name: string, args: Record<string, unknown>) => unknown) {
  const listeners = new Map<string, Set<HostEventHandler>>();
  const invoke = vi.fn(async (name: string, args: Record<string, unknown> = {}) =>
    answer(name, args),
  );
  const host: HostBridge = {
    invoke,
    listen(eventName, handler) {
      const set = listeners.get(eventName) ?? new Set<HostEventHandler>();
      listeners.set(eventName, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  window.__MURVANE_HOST__ = host;
  return {
    invoke,
    emit: (eventName: string, payload: unknown) =>
      (listeners.get(eventName) ?? new Set()).forEach((handler) => handler(payload)),
    listenerCount: (eventName: string) => listeners.get(eventName)?.size ?? 0,
    remove: () => {
      delete window.__MURVANE_HOST__;
    },
  };
}
