import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const clientDir = fileURLToPath(new URL('.', import.meta.url));
const assetsDir = fileURLToPath(new URL('../assets', import.meta.url));

// The service and web origins are build settings: MURVANE_SERVICE_ORIGIN and
// MURVANE_WEB_ORIGIN at build time (see README). The default points at the
// reference service on loopback.
const serviceOrigin = process.env.MURVANE_SERVICE_ORIGIN ?? 'http://127.0.0.1:8787';
const webOrigin = process.env.MURVANE_WEB_ORIGIN ?? serviceOrigin;

export default defineConfig({
  root: clientDir,
  base: '/',
  plugins: [react()],
  publicDir: fileURLToPath(new URL('./public', import.meta.url)),
  define: {
    __MURVANE_SERVICE_ORIGIN__: JSON.stringify(serviceOrigin),
    __MURVANE_WEB_ORIGIN__: JSON.stringify(webOrigin),
  },
  resolve: {
    alias: { '@assets': assetsDir },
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
    restoreMocks: true,
  },
});
