// Installs the header's search field and the search panel into the chat panel.
export function registerMessageSearch(): void {
  // Filled in as the pieces land.
}
