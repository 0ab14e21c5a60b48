// The audio devices for the voice settings. The list is read when the tab
// opens, whenever the platform reports a change and when asked (a microphone
// test that just got access sees the real labels). A stored choice that is
// no longer plugged in goes back to the default.
import { useCallback, useEffect, useRef, useState } from 'react';
import { t } from '../../core/i18n';
import { settingsStore } from '../../core/settings/settingsStore';
import { toast } from '../../core/stores/toastStore';

export interface AudioDevice {
  deviceId: string;
  label: string;
}

export interface AudioDeviceLists {
  inputs: AudioDevice[];
  outputs: AudioDevice[];
}

export interface AudioDevices extends AudioDeviceLists {
  /** True while microphone access is being asked for. */
  accessPending: boolean;
  refresh: () => void;
}

function pick(devices: MediaDeviceInfo[], kind: MediaDeviceKind): AudioDevice[] {
  return devices
    .filter((device) => device.kind === kind)
    .map((device) => ({ deviceId: device.deviceId, label: device.label }));
}

/** Without access the platform hides the labels; one short stream lifts that. */
async function askMicrophoneAccess(): Promise<boolean> {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    stream.getTracks().forEach((track) => track.stop());
    return true;
  } catch {
    return false;
  }
}

export interface DeviceReading {
  /** Set once access has been asked for; it is asked at most once per reading session. */
  askedForAccess: boolean;
  onAccessPending: (pending: boolean) => void;
}

/**
 * Lists the devices and drops a stored choice that is not among them; null
 * (after the failure toast) when the platform cannot list them.
 */
export async function readAudioDevices(reading: DeviceReading): Promise<AudioDeviceLists | null> {
  try {
    const media = navigator.mediaDevices;
    let devices = await media.enumerateDevices();
    let inputs = pick(devices, 'audioinput');
    if (inputs.length === 0 || inputs.every((device) => device.label.trim() === '')) {
      reading.onAccessPending(true);
      if (!reading.askedForAccess) {
        reading.askedForAccess = true;
        if (await askMicrophoneAccess()) {
          devices = await media.enumerateDevices();
          inputs = pick(devices, 'audioinput');
        }
      }
    }
    const outputs = pick(devices, 'audiooutput');
    const settings = settingsStore.getState();
    if (settings.micDeviceId && !inputs.some((device) => device.deviceId === settings.micDeviceId))
      settings.setMicDeviceId(null);
    if (
      settings.outputDeviceId &&
      !outputs.some((device) => device.deviceId === settings.outputDeviceId)
    )
      settings.setOutputDeviceId(null);
    return { inputs, outputs };
  } catch (error) {
    console.warn('[settings] audio devices could not be read', error);
    toast.error(t('settings.toast.devicesReadFailed'));
    return null;
  } finally {
    reading.onAccessPending(false);
  }
}

export function useAudioDevices(): AudioDevices {
  const [lists, setLists] = useState<AudioDeviceLists>({ inputs: [], outputs: [] });
  const [accessPending, setAccessPending] = useState(false);
  const reading = useRef<DeviceReading | null>(null);

  const list = useCallback(() => {
    const current = reading.current;
    if (!current) return;
    void readAudioDevices(current).then((found) => {
      if (found && reading.current === current) setLists(found);
    });
  }, []);

  useEffect(() => {
    const current: DeviceReading = {
      askedForAccess: false,
      onAccessPending: (pending) => {
        if (reading.current === current) setAccessPending(pending);
      },
    };
    reading.current = current;
    list();
    const media = navigator.mediaDevices as MediaDevices | undefined;
    media?.addEventListener?.('devicechange', list);
    return () => {
      reading.current = null;
      media?.removeEventListener?.('devicechange', list);
    };
  }, [list]);

  return { ...lists, accessPending, refresh: list };
}
