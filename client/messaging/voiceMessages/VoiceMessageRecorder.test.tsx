import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastStore } from '../../core/stores';
import { VoiceMessageRecorder } from './VoiceMessageRecorder';

/** Stands in for the platform's recorder; the test decides what audio each slice holds. */
class FakeRecorder extends EventTarget {
  static supported: string[] = [];
  static made: FakeRecorder[] = [];
  static isTypeSupported(type: string): boolean {
    return FakeRecorder.supported.includes(type);
  }
  state: 'inactive' | 'recording' = 'inactive';
  timeslice: number | undefined;
  /** What the recorder still holds and hands over when stopped. */
  tail: Blob = new Blob([]);
  constructor(
    readonly stream: unknown,
    readonly options: { mimeType?: string },
  ) {
    super();
    FakeRecorder.made.push(this);
  }
  start(timeslice?: number) {
    this.state = 'recording';
    this.timeslice = timeslice;
  }
  slice(data: Blob) {
    this.dispatchEvent(Object.assign(new Event('dataavailable'), { data }));
  }
  stop() {
    if (this.state === 'inactive') return;
    this.state = 'inactive';
    this.slice(this.tail);
    this.dispatchEvent(new Event('stop'));
  }
}

function microphone() {
  const track = { stop: vi.fn() };
  const stream = { getTracks: () => [track] };
  return { track, stream };
}

let mic: ReturnType<typeof microphone>;
let getUserMedia: ReturnType<typeof vi.fn>;

function installMedia(grant: () => Promise<unknown> = async () => mic.stream) {
  getUserMedia = vi.fn(grant);
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia },
  });
}

function mount(disabled = false) {
  const addFiles = vi.fn<(files: File[]) => void>();
  const view = render(
    <VoiceMessageRecorder channelId="c" disabled={disabled} addFiles={addFiles} />,
  );
  return { ...view, addFiles };
}

function textOf(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

const startButton = () =>
  screen.getByRole('button', { name: 'Record voice message' }) as HTMLButtonElement;
const timer = () => screen.getByRole('timer').textContent;
const toasts = () => toastStore.getState().toasts.map((toast) => [toast.type, toast.message]);

async function startRecording() {
  await act(async () => fireEvent.click(startButton()));
  return FakeRecorder.made[FakeRecorder.made.length - 1];
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-03-01T12:00:00Z') });
  FakeRecorder.supported = ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4'];
  FakeRecorder.made = [];
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  mic = microphone();
  installMedia();
  toastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('VoiceMessageRecorder', () => {
  it('records from a cleaned-up microphone and queues the joined slices as one file', async () => {
    const view = mount();
    const recorder = await startRecording();
    expect(getUserMedia).toHaveBeenCalledWith({
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
    });
    expect(recorder.options.mimeType).toBe('audio/webm;codecs=opus');
    expect(recorder.timeslice).toBe(250);
    expect(timer()).toBe('0:00');

    recorder.slice(new Blob(['ab']));
    recorder.slice(new Blob([]));
    act(() => vi.advanceTimersByTime(1250));
    expect(timer()).toBe('0:01');
    recorder.slice(new Blob(['cd']));
    act(() => vi.advanceTimersByTime(1000));
    expect(timer()).toBe('0:02');
    recorder.tail = new Blob(['e']);

    expect(mic.track.stop).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Stop recording' }));
    expect(mic.track.stop).toHaveBeenCalled();
    expect(view.addFiles).toHaveBeenCalledTimes(1);
    const [file] = view.addFiles.mock.calls[0][0];
    expect(file.name).toBe(`voice-${Date.parse('2026-03-01T12:00:02.250Z')}.webm`);
    expect(file.type).toBe('audio/webm');
    // Back to the record button with nothing left running.
    expect(startButton()).toBeTruthy();
    expect(vi.getTimerCount()).toBe(0);
    // The file reader runs on the real timers.
    vi.useRealTimers();
    expect(await textOf(file)).toBe('abcde');
  });

  it.each([
    [['audio/webm'], 'audio/webm', 'webm', 'audio/webm'],
    [['audio/mp4'], 'audio/mp4', 'm4a', 'audio/mp4'],
  ])('falls back to the next supported format %j', async (supported, format, extension, type) => {
    FakeRecorder.supported = supported;
    const view = mount();
    const recorder = await startRecording();
    expect(recorder.options.mimeType).toBe(format);
    recorder.tail = new Blob(['x']);
    fireEvent.click(screen.getByRole('button', { name: 'Stop recording' }));
    const [file] = view.addFiles.mock.calls[0][0];
    expect(file.name).toMatch(new RegExp(`^voice-\\d+\\.${extension}$`));
    expect(file.type).toBe(type);
  });

  it('stops by itself at sixty seconds and queues what it recorded', async () => {
    const view = mount();
    const recorder = await startRecording();
    recorder.slice(new Blob(['minute']));
    act(() => vi.advanceTimersByTime(59_750));
    expect(timer()).toBe('0:59');
    expect(view.addFiles).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(250));
    expect(recorder.state).toBe('inactive');
    expect(mic.track.stop).toHaveBeenCalled();
    expect(view.addFiles).toHaveBeenCalledTimes(1);
    expect(view.addFiles.mock.calls[0][0][0].name).toBe(
      `voice-${Date.parse('2026-03-01T12:01:00Z')}.webm`,
    );
    expect(startButton()).toBeTruthy();
  });

  it('still stops at 60 250 ms when its clock reading lags behind', async () => {
    // The clock stays real (and so hardly moves), so the elapsed check never sees the limit.
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const view = mount();
    const recorder = await startRecording();
    recorder.tail = new Blob(['late']);
    act(() => vi.advanceTimersByTime(60_249));
    expect(recorder.state).toBe('recording');
    act(() => vi.advanceTimersByTime(1));
    expect(recorder.state).toBe('inactive');
    expect(view.addFiles).toHaveBeenCalledTimes(1);
  });

  it('discards an empty recording and a cancelled one, releasing the microphone', async () => {
    const view = mount();
    await startRecording();
    fireEvent.click(screen.getByRole('button', { name: 'Stop recording' }));
    expect(mic.track.stop).toHaveBeenCalledTimes(1);

    const recorder = await startRecording();
    recorder.slice(new Blob(['unwanted']));
    act(() => vi.advanceTimersByTime(2000));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(mic.track.stop).toHaveBeenCalledTimes(2);
    expect(view.addFiles).not.toHaveBeenCalled();
    expect(startButton()).toBeTruthy();
    expect(toasts()).toEqual([]);
  });

  it('stays idle and says so when the microphone is refused', async () => {
    installMedia(async () => {
      throw new DOMException('denied', 'NotAllowedError');
    });
    mount();
    await act(async () => fireEvent.click(startButton()));
    expect(toasts()).toEqual([['error', 'Microphone permission denied.']]);
    expect(FakeRecorder.made).toHaveLength(0);
    expect(startButton()).toBeTruthy();
  });

  it.each([
    ['no format it can record', () => (FakeRecorder.supported = [])],
    ['no recorder at all', () => vi.stubGlobal('MediaRecorder', undefined)],
  ])('says voice messages are unsupported with %s', async (_case, arrange) => {
    arrange();
    mount();
    await act(async () => fireEvent.click(startButton()));
    expect(toasts()).toEqual([['error', 'Your browser does not support voice messages.']]);
    expect(getUserMedia).not.toHaveBeenCalled();
  });

  it('releases the microphone and its timers when the view goes away', async () => {
    const view = mount();
    const recorder = await startRecording();
    recorder.slice(new Blob(['x']));
    view.unmount();
    expect(mic.track.stop).toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
    expect(view.addFiles).not.toHaveBeenCalled();
  });

  it('lets go of a microphone granted after the view went away', async () => {
    let grant!: (stream: unknown) => void;
    installMedia(() => new Promise((resolve) => (grant = resolve)));
    const view = mount();
    fireEvent.click(startButton());
    view.unmount();
    await act(async () => grant(mic.stream));
    expect(mic.track.stop).toHaveBeenCalled();
    expect(FakeRecorder.made).toHaveLength(0);
  });

  it('is disabled when the composer says so', () => {
    mount(true);
    expect(startButton().disabled).toBe(true);
  });
});
