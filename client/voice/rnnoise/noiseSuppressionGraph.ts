// The main-thread side of noise suppression: the raw microphone runs through
// the `rnnoise-processor` worklet into a stream destination, and every frame
// the worklet posts is denoised here and posted back. Any failure falls back
// to the raw stream, so the microphone is always published.
import { loadRnnoiseModule, RnnoiseDenoiser } from './denoiser';
import type { ProcessRequest } from './frameScheduler';
import processorUrl from './rnnoiseProcessor.worklet.ts?worker&url';

export const PROCESSOR_NAME = 'rnnoise-processor';

export interface NoiseSuppressionDeps {
  createContext: () => AudioContext;
  createDenoiser: () => Promise<{ processFrame(frame: Float32Array): void; destroy(): void }>;
  processorUrl: string;
}

export function browserGraphDeps(): NoiseSuppressionDeps {
  return {
    createContext: () => new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' }),
    createDenoiser: async () => new RnnoiseDenoiser(await loadRnnoiseModule()),
    processorUrl,
  };
}

interface Graph {
  denoiser: { processFrame(frame: Float32Array): void; destroy(): void } | null;
  context: AudioContext | null;
  source: MediaStreamAudioSourceNode | null;
  node: AudioWorkletNode | null;
  destination: MediaStreamAudioDestinationNode | null;
}

/** What the microphone pipeline needs of the suppression graph. */
export interface SuppressionGraph {
  build(input: MediaStream, enabled: boolean): Promise<MediaStream>;
  teardown(): void;
}

export class NoiseSuppressionGraph implements SuppressionGraph {
  private graph: Graph | null = null;

  constructor(private readonly deps: NoiseSuppressionDeps = browserGraphDeps()) {}

  /** True while a graph exists (its output is the processed track). */
  get active(): boolean {
    return this.graph !== null;
  }

  /** Returns the processed stream, or `input` itself when off or when the graph fails. */
  async build(input: MediaStream, enabled: boolean): Promise<MediaStream> {
    if (!enabled) return input;
    this.teardown();
    const graph: Graph = {
      denoiser: null,
      context: null,
      source: null,
      node: null,
      destination: null,
    };
    this.graph = graph;
    try {
      graph.denoiser = await this.deps.createDenoiser();
      const context = this.deps.createContext();
      graph.context = context;
      await context.audioWorklet.addModule(this.deps.processorUrl);
      graph.source = context.createMediaStreamSource(input);
      graph.node = new AudioWorkletNode(context, PROCESSOR_NAME, {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [1],
      });
      graph.destination = context.createMediaStreamDestination();
      graph.source.connect(graph.node);
      graph.node.connect(graph.destination);
      const port = graph.node.port;
      port.onmessage = (event: MessageEvent<ProcessRequest>) => {
        const message = event.data;
        const denoiser = graph.denoiser;
        if (message?.type !== 'process' || typeof message.id !== 'number' || !denoiser) return;
        denoiser.processFrame(message.buffer);
        port.postMessage({ type: 'processed', id: message.id, buffer: message.buffer }, [
          message.buffer.buffer,
        ]);
      };
      port.postMessage({ type: 'toggle', enabled: true });
      void context.resume().catch(() => undefined);
      if (this.graph !== graph) throw new Error('superseded');
      return graph.destination.stream;
    } catch (error) {
      console.warn('[RNNoise] AudioWorklet başlatılamadı, bypass:', error);
      if (this.graph === graph) this.teardown();
      else NoiseSuppressionGraph.release(graph);
      return input;
    }
  }

  teardown(): void {
    const graph = this.graph;
    this.graph = null;
    if (graph) NoiseSuppressionGraph.release(graph);
  }

  private static release(graph: Graph): void {
    const quietly = (step: () => void) => {
      try {
        step();
      } catch {
        // Tearing down never fails.
      }
    };
    quietly(() => graph.denoiser?.destroy());
    quietly(() => graph.node?.port.close());
    quietly(() => graph.source?.disconnect());
    quietly(() => graph.node?.disconnect());
    quietly(() => graph.destination?.disconnect());
    if (graph.context) void graph.context.close().catch(() => undefined);
    graph.denoiser = null;
  }
}
