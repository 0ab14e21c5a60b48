// Installs the reaction bar under each message into the chat panel.
export function registerReactions(): void {
  // Filled in as the pieces land.
}
