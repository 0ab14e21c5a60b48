// Installs the poll block in messages and the poll composer into the chat panel.
export function registerPolls(): void {
  // Filled in as the pieces land.
}
