// The `rnnoise-processor` audio worklet: the frame scheduler on the real-time
// audio thread, exchanging frames with the main thread by transferred buffers.
import { FrameScheduler, type ProcessorInbound } from './frameScheduler';

interface WorkletProcessorBase {
  readonly port: MessagePort;
}

declare const AudioWorkletProcessor: {
  prototype: WorkletProcessorBase;
  new (): WorkletProcessorBase;
};
declare function registerProcessor(name: string, processor: new () => WorkletProcessorBase): void;

class RnnoiseProcessor extends AudioWorkletProcessor {
  private readonly scheduler = new FrameScheduler((request) => {
    this.port.postMessage(request, [request.buffer.buffer]);
  });

  constructor() {
    super();
    this.port.onmessage = (event: MessageEvent<ProcessorInbound>) => {
      this.scheduler.receive(event.data);
    };
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    const input = inputs[0]?.[0];
    const output = outputs[0]?.[0];
    if (input && output) this.scheduler.processQuantum(input, output);
    return true;
  }
}

registerProcessor('rnnoise-processor', RnnoiseProcessor);
