const UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** Byte counts on the start-up update screen: «2.3 MB», «512 B», «0 B». */
export function formatUpdateBytes(value: number | null | undefined): string {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return '0 B';
  let amount = value;
  let unit = 0;
  while (amount >= 1024 && unit < UNITS.length - 1) {
    amount /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${Math.round(amount)} B` : `${amount.toFixed(1)} ${UNITS[unit]}`;
}
