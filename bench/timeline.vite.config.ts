// Builds the timeline benchmark page (client/bench-timeline.html) on its own,
// so the product bundle stays as it is.
import { defineConfig, mergeConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import { tmpdir } from 'node:os';
import path from 'node:path';
import product from '../client/vite.config';

export const benchOutDir = path.join(tmpdir(), 'murvane-bench-timeline');

export default mergeConfig(
  product,
  defineConfig({
    build: {
      outDir: benchOutDir,
      emptyOutDir: true,
      rollupOptions: {
        input: fileURLToPath(new URL('../client/bench-timeline.html', import.meta.url)),
      },
    },
  }),
);
