import { createStore } from 'zustand/vanilla';
import type { Toast, ToastType } from '../types';
import { bindHook } from './bindHook';

/** How long a toast stays on screen. */
export const TOAST_LIFETIME_MS = 4000;

export interface ToastStoreState {
  toasts: Toast[];
}

export interface ToastStoreActions {
  /** Shows a toast and returns its id. */
  add: (message: string, type?: ToastType) => string;
  remove: (id: string) => void;
  success: (message: string) => string;
  error: (message: string) => string;
  info: (message: string) => string;
}

export type ToastStore = ToastStoreState & ToastStoreActions;

function randomId(): string {
  return Math.random().toString(36).slice(2, 10) || '0';
}

export function createToastStore() {
  return createStore<ToastStore>()((set, get) => {
    const add = (message: string, type: ToastType = 'info'): string => {
      let id = randomId();
      while (get().toasts.some((toast) => toast.id === id)) id = randomId();
      set((state) => ({ toasts: [...state.toasts, { id, message, type }] }));
      setTimeout(() => get().remove(id), TOAST_LIFETIME_MS);
      return id;
    };
    return {
      toasts: [],
      add,
      remove: (id) =>
        set((state) =>
          state.toasts.some((toast) => toast.id === id)
            ? { toasts: state.toasts.filter((toast) => toast.id !== id) }
            : state,
        ),
      success: (message) => add(message, 'success'),
      error: (message) => add(message, 'error'),
      info: (message) => add(message, 'info'),
    };
  });
}

export const toastStore = createToastStore();
export const useToastStore = bindHook(toastStore);

/** Shorthands for reporting to the user from anywhere. */
export const toast = {
  success: (message: string) => toastStore.getState().success(message),
  error: (message: string) => toastStore.getState().error(message),
  info: (message: string) => toastStore.getState().info(message),
};
