// The arithmetic of the microphone level meter.

export const METER_BAR_COUNT = 20;
export const METER_FFT_SIZE = 256;
const UNLIT_BAR = '#3f4147';

/** The level 0..100 of one analyser frame: the mean of its byte frequency values, scaled. */
export function micLevelOf(bins: ArrayLike<number>): number {
  if (bins.length === 0) return 0;
  let sum = 0;
  for (let index = 0; index < bins.length; index += 1) sum += bins[index] ?? 0;
  return Math.min(100, (sum / bins.length) * 2.5);
}

/** The scale of the ring's fill for a level. */
export function meterRingScale(level: number): number {
  return Math.max(0.25, 0.25 + level / 150);
}

/** The colour of bar `index` (0..19) at a level: brighter towards the top, grey when unlit. */
export function meterBarColor(index: number, level: number): string {
  if (!(level > (index / METER_BAR_COUNT) * 100)) return UNLIT_BAR;
  if (index <= 11) return '#4b8eff';
  if (index <= 16) return '#8fb7ff';
  return '#d5e4ff';
}

/** A slider's value as a whole number within its range; null when it is no number. */
export function sliderValue(text: string, min: number, max: number): number | null {
  const value = Number(text);
  if (text.trim() === '' || !Number.isFinite(value)) return null;
  return Math.min(max, Math.max(min, Math.round(value)));
}
