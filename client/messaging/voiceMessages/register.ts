// Installs the composer's voice message recorder into the chat panel.
export function registerVoiceMessages(): void {
  // Filled in as the pieces land.
}
