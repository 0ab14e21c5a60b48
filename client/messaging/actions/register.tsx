// Installs the row's hover actions, the edit box, pins and the edit history into the chat panel.
export function registerMessageActions(): void {
  // Filled in as the pieces land.
}
