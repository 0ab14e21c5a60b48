// What a voice message is recorded as and how its file is named.

/** In order of preference; the first the platform's recorder supports is used. */
export const VOICE_FORMATS = ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4'] as const;
export type VoiceFormat = (typeof VOICE_FORMATS)[number];

export const MAX_RECORDING_MS = 60_000;
/** Stops a recording whose own limit check was held up (a throttled background tab). */
export const SAFETY_STOP_MS = 60_250;
export const TIME_SLICE_MS = 250;

export function pickRecordingFormat(
  isTypeSupported: (type: string) => boolean,
): VoiceFormat | null {
  return VOICE_FORMATS.find((format) => isTypeSupported(format)) ?? null;
}

export function voiceFileName(format: VoiceFormat, endedAtMs: number): string {
  return `voice-${endedAtMs}.${format === 'audio/mp4' ? 'm4a' : 'webm'}`;
}

/**
 * The file's type: the format without its codec parameter, since the file
 * store takes plain media types only (and plays back `audio/webm` inline).
 */
export function voiceFileType(format: VoiceFormat): string {
  return format.split(';')[0];
}

/** Minutes, a colon and two-digit seconds, whole seconds rounded down. */
export function formatElapsed(ms: number): string {
  const seconds = Math.floor(Math.max(0, ms) / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
