// Installs the GIF picker into the chat panel, only when the build names a
// provider key: without one the composer's GIF button says it is coming soon.
import { createElement } from 'react';
import { configureChatExtensions, type ChatExtensions } from '../timeline/chatExtensions';
import { GifPicker } from './GifPicker';
import { configuredGifKey, createHttpGifProvider } from './gifProvider';

export function registerGifPicker(key: string = configuredGifKey()): void {
  if (key === '') return;
  const provider = createHttpGifProvider(key);
  const InstalledGifPicker: NonNullable<ChatExtensions['GifPicker']> = (props) =>
    createElement(GifPicker, { ...props, provider });
  configureChatExtensions({ GifPicker: InstalledGifPicker });
}
