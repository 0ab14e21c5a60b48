// Addresses that may be loaded into an image or audio element. Content comes
// from other users, so anything but a web address or a local blob is dropped.
export function loadableAddress(address: string | null | undefined): string | undefined {
  if (!address) return undefined;
  try {
    const url = new URL(address);
    return url.protocol === 'http:' || url.protocol === 'https:' || url.protocol === 'blob:'
      ? url.href
      : undefined;
  } catch {
    return undefined;
  }
}
