// The live level of the chosen microphone while a test runs. The stream, the
// audio context and the frame loop exist only while `active` is true.
import { useEffect, useState } from 'react';
import { METER_FFT_SIZE, micLevelOf } from './micLevel';

export function useMicLevel(active: boolean, deviceId: string | null): number {
  const [level, setLevel] = useState(0);
  useEffect(() => {
    if (!active) return undefined;
    let stopped = false;
    let frame = 0;
    let stream: MediaStream | null = null;
    let context: AudioContext | null = null;

    const start = async () => {
      try {
        const opened = await navigator.mediaDevices.getUserMedia({
          audio: deviceId ? { deviceId: { exact: deviceId } } : true,
        });
        if (stopped) {
          opened.getTracks().forEach((track) => track.stop());
          return;
        }
        stream = opened;
        context = new AudioContext();
        const analyser = context.createAnalyser();
        analyser.fftSize = METER_FFT_SIZE;
        context.createMediaStreamSource(opened).connect(analyser);
        const bins = new Uint8Array(analyser.frequencyBinCount);
        const tick = () => {
          if (stopped) return;
          analyser.getByteFrequencyData(bins);
          setLevel(micLevelOf(bins));
          frame = requestAnimationFrame(tick);
        };
        frame = requestAnimationFrame(tick);
      } catch (error) {
        // The meter simply stays at zero when the microphone cannot be opened.
        console.warn('[settings] microphone test could not start', error);
      }
    };
    void start();

    return () => {
      stopped = true;
      cancelAnimationFrame(frame);
      stream?.getTracks().forEach((track) => track.stop());
      void context?.close().catch(() => undefined);
      setLevel(0);
    };
  }, [active, deviceId]);
  return level;
}
