// Installs the GIF picker into the chat panel, only when the build names a
// provider key: without one the composer's GIF button says it is coming soon.
import { createElement } from 'react';
import { lazyView } from '../../core/shell/lazyView';
import { configureChatExtensions, type ChatExtensions } from '../timeline/chatExtensions';
import { configuredGifKey, createHttpGifProvider } from './gifProvider';

const GifPicker = lazyView(() => import('./GifPicker').then((module) => module.GifPicker));

export function registerGifPicker(key: string = configuredGifKey()): void {
  if (key === '') return;
  const provider = createHttpGifProvider(key);
  const InstalledGifPicker: NonNullable<ChatExtensions['GifPicker']> = (props) =>
    createElement(GifPicker, { ...props, provider });
  configureChatExtensions({ GifPicker: InstalledGifPicker });
}
