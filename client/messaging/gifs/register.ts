// Installs the GIF picker, when a provider is configured into the chat panel.
export function registerGifPicker(): void {
  // Filled in as the pieces land.
}
