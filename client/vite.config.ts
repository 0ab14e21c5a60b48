import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { cpSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import browserslist from 'browserslist';
import { browserslistToTargets } from 'lightningcss';
import type { Plugin } from 'vite';

const clientDir = fileURLToPath(new URL('.', import.meta.url));
const assetsDir = fileURLToPath(new URL('../assets', import.meta.url));

// The service and web origins are build settings: MURVANE_SERVICE_ORIGIN and
// MURVANE_WEB_ORIGIN at build time (see README). Left unset, the client works
// out its origins at run time (see client/core/config.ts).
const serviceOrigin = process.env.MURVANE_SERVICE_ORIGIN ?? '';
const webOrigin = process.env.MURVANE_WEB_ORIGIN ?? serviceOrigin;

// The engines the client must draw in: the browserslist entry of package.json
// (the desktop program's web engine). The style sheet is lowered for them at
// build time, so modern colour functions arrive as plain colours.
const cssTargets = browserslistToTargets(browserslist(undefined, { path: clientDir }));

// Files of assets/ that the client loads by address (e.g. /sounds/voice/join.wav).
const servedAssetDirs = ['sounds'];

function listFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    return statSync(full).isDirectory() ? listFiles(full) : [full];
  });
}

function servedAssets(): Plugin {
  return {
    name: 'murvane-served-assets',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const url = (req.url ?? '').split('?')[0] ?? '';
        const dir = servedAssetDirs.find((d) => url.startsWith(`/${d}/`));
        const file = dir ? path.normalize(path.join(assetsDir, url)) : '';
        if (!dir || !file.startsWith(path.join(assetsDir, dir) + path.sep)) return next();
        try {
          res.end(readFileSync(file));
        } catch {
          next();
        }
      });
    },
    writeBundle(options) {
      const outDir = options.dir ?? '';
      for (const dir of servedAssetDirs) {
        const from = path.join(assetsDir, dir);
        for (const file of listFiles(from)) {
          cpSync(file, path.join(outDir, path.relative(assetsDir, file)));
        }
      }
    },
  };
}

export default defineConfig({
  root: clientDir,
  base: '/',
  plugins: [react(), servedAssets()],
  publicDir: fileURLToPath(new URL('./public', import.meta.url)),
  define: {
    __MURVANE_SERVICE_ORIGIN__: JSON.stringify(serviceOrigin),
    __MURVANE_WEB_ORIGIN__: JSON.stringify(webOrigin),
  },
  resolve: {
    alias: { '@assets': assetsDir },
  },
  css: {
    transformer: 'lightningcss',
    lightningcss: { targets: cssTargets },
  },
  build: {
    target: 'chrome102',
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    sourcemap: false,
  },
  server: { fs: { allow: [clientDir, assetsDir] } },
  test: {
    root: fileURLToPath(new URL('..', import.meta.url)),
    include: ['client/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['client/testSetup.ts'],
    restoreMocks: true,
  },
});
