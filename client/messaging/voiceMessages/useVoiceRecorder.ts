// Recording a voice message from the microphone. The microphone is held only
// while recording: stopping, cancelling, the time limit and leaving the view
// all release it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { t } from '../../core/i18n';
import { toast } from '../../core/stores';
import {
  MAX_RECORDING_MS,
  pickRecordingFormat,
  SAFETY_STOP_MS,
  TIME_SLICE_MS,
  voiceFileName,
  voiceFileType,
  type VoiceFormat,
} from './recordingFormat';

interface Recording {
  recorder: MediaRecorder;
  stream: MediaStream;
  format: VoiceFormat;
  chunks: Blob[];
  startedAt: number;
  endedAt: number;
  discard: boolean;
  finished: boolean;
  tick: ReturnType<typeof setInterval>;
  safety: ReturnType<typeof setTimeout>;
}

export interface VoiceRecorder {
  recording: boolean;
  elapsedMs: number;
  start: () => Promise<void>;
  stop: () => void;
  cancel: () => void;
}

const MICROPHONE: MediaStreamConstraints = {
  audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
};

function releaseMicrophone(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

function recorderClass(): typeof MediaRecorder | null {
  return typeof MediaRecorder === 'function' ? MediaRecorder : null;
}

function canAskForMicrophone(): boolean {
  return typeof navigator !== 'undefined' && !!navigator.mediaDevices?.getUserMedia;
}

/** Hands each finished, non-empty recording to `onFile`. */
export function useVoiceRecorder(onFile: (file: File) => void): VoiceRecorder {
  const [recording, setRecording] = useState(false);
  const [elapsedMs, setElapsedMs] = useState(0);
  const current = useRef<Recording | null>(null);
  const starting = useRef(false);
  const mounted = useRef(false);
  const onFileRef = useRef(onFile);
  useEffect(() => {
    onFileRef.current = onFile;
  }, [onFile]);

  const finish = useCallback((session: Recording) => {
    if (session.finished) return;
    session.finished = true;
    if (session.discard) return;
    const audio = new Blob(session.chunks, { type: session.format });
    if (audio.size === 0) return;
    onFileRef.current(
      new File([audio], voiceFileName(session.format, session.endedAt), {
        type: voiceFileType(session.format),
      }),
    );
  }, []);

  const end = useCallback(
    (discard: boolean) => {
      const session = current.current;
      if (!session) return;
      current.current = null;
      session.discard = discard;
      session.endedAt = Date.now();
      clearInterval(session.tick);
      clearTimeout(session.safety);
      if (mounted.current) {
        setRecording(false);
        setElapsedMs(0);
      }
      // The last chunk and the stop event still come after the microphone is let go.
      if (session.recorder.state !== 'inactive') session.recorder.stop();
      else finish(session);
      releaseMicrophone(session.stream);
    },
    [finish],
  );

  const start = useCallback(async () => {
    if (current.current || starting.current) return;
    const Recorder = recorderClass();
    const format = Recorder ? pickRecordingFormat((type) => Recorder.isTypeSupported(type)) : null;
    if (!Recorder || !format || !canAskForMicrophone()) {
      toast.error(t('chat.voiceMessage.unsupported'));
      return;
    }
    starting.current = true;
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia(MICROPHONE);
    } catch {
      toast.error(t('chat.voiceMessage.permissionDenied'));
      return;
    } finally {
      starting.current = false;
    }
    if (!mounted.current) {
      releaseMicrophone(stream);
      return;
    }
    let recorder: MediaRecorder;
    try {
      recorder = new Recorder(stream, { mimeType: format });
    } catch {
      releaseMicrophone(stream);
      toast.error(t('chat.voiceMessage.unsupported'));
      return;
    }
    const startedAt = Date.now();
    const session: Recording = {
      recorder,
      stream,
      format,
      chunks: [],
      startedAt,
      endedAt: startedAt,
      discard: false,
      finished: false,
      tick: setInterval(() => {
        const elapsed = Date.now() - startedAt;
        if (elapsed >= MAX_RECORDING_MS) end(false);
        else setElapsedMs(elapsed);
      }, TIME_SLICE_MS),
      safety: setTimeout(() => end(false), SAFETY_STOP_MS),
    };
    recorder.addEventListener('dataavailable', (event: BlobEvent) => {
      if (event.data.size > 0) session.chunks.push(event.data);
    });
    recorder.addEventListener('stop', () => finish(session));
    current.current = session;
    recorder.start(TIME_SLICE_MS);
    setElapsedMs(0);
    setRecording(true);
  }, [end, finish]);

  const stop = useCallback(() => end(false), [end]);
  const cancel = useCallback(() => end(true), [end]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      end(true);
    };
  }, [end]);

  return { recording, elapsedMs, start, stop, cancel };
}
