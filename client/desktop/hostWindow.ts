// Window control of the main window through the host bridge. Every call
// swallows its failure: window operations never raise errors to the user.
import { invokeHost, isDesktopHost, listenHost } from './hostBridge';

async function quietly<T>(call: () => Promise<T>): Promise<T | undefined> {
  try {
    return await call();
  } catch (error) {
    console.warn('[desktop] window operation failed', error);
    return undefined;
  }
}

export const hostWindow = {
  minimize: () => quietly(() => invokeHost('window_minimize')),
  toggleMaximize: () => quietly(() => invokeHost('window_toggle_maximize')),
  isMaximized: async (): Promise<boolean | undefined> => {
    const value = await quietly(() => invokeHost<boolean>('window_is_maximized'));
    return typeof value === 'boolean' ? value : undefined;
  },
  startDragging: () => quietly(() => invokeHost('window_start_dragging')),
  close: () => quietly(() => invokeHost('window_close')),
  onResized: (handler: () => void): (() => void) =>
    isDesktopHost() ? listenHost('window://resized', () => handler()) : () => undefined,
};
