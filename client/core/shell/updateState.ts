/** Phases of the start-up update check; the application is shown only in `idle`. */
export type UpdatePhase = 'checking' | 'downloading' | 'error' | 'idle';

export interface UpdateState {
  phase: UpdatePhase;
  version: string | null;
  detail: string;
  /** 0 to 1, or null while unknown. */
  progress: number | null;
  downloadedBytes: number;
  totalBytes: number | null;
}

export function idleUpdateState(): UpdateState {
  return {
    phase: 'idle',
    version: null,
    detail: '',
    progress: null,
    downloadedBytes: 0,
    totalBytes: null,
  };
}
