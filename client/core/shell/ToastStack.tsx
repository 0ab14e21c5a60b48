import { useToastStore } from '../stores';
import type { ToastType } from '../types';

const ICONS: Record<ToastType, string> = { success: 'OK', error: '!', info: 'i' };

/** The toasts on screen; a click dismisses one, the store expires the rest. */
export function ToastStack() {
  const toasts = useToastStore((state) => state.toasts);
  const remove = useToastStore((state) => state.remove);
  if (toasts.length === 0) return null;
  return (
    <div className="toast-stack" aria-live="polite">
      {toasts.map((item) => (
        <div
          key={item.id}
          className={`toast-card is-${item.type}`}
          role={item.type === 'error' ? 'alert' : 'status'}
          onClick={() => remove(item.id)}
        >
          <span className="toast-icon" aria-hidden="true">
            {ICONS[item.type] ?? 'i'}
          </span>
          <span className="toast-message">{item.message}</span>
        </div>
      ))}
    </div>
  );
}
