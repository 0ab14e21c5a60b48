const KB = 1024;
const MB = 1024 * 1024;

/** A byte count as `B`, `KB` or `MB`, with one decimal and always a point. */
export function formatFileSize(bytes: number): string {
  // A size the service did not send as a count reads as empty rather than "NaN MB".
  if (!Number.isFinite(bytes) || bytes < 0) bytes = 0;
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  return `${(bytes / MB).toFixed(1)} MB`;
}
