// Every clickable address in message content goes through one handler, set at
// start-up by the external-link flow (confirmation, then the default browser).
// Nothing here navigates the client's own view.

/** Asks for an address to be opened; `title` is the text the user clicked. */
export type LinkOpenHandler = (url: string, title?: string) => void;

const logOnly: LinkOpenHandler = (url) => {
  console.info('[messaging] link clicked with no opener installed:', url);
};

let handler: LinkOpenHandler = logOnly;

/** Installs the handler; returns a function that restores the previous one. */
export function setLinkOpenHandler(next: LinkOpenHandler): () => void {
  const previous = handler;
  handler = next;
  return () => {
    if (handler === next) handler = previous;
  };
}

export function requestLinkOpen(url: string, title?: string): void {
  handler(url, title);
}
