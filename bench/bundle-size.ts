// Size of the web build: what the browser must fetch before the first paint
// (the entry script, its static imports and the style sheets they pull in)
// next to everything the build holds, raw and gzip-compressed.
//
//   node --import tsx bench/bundle-size.ts [dist-dir]
//
// Without a directory it builds the client into a temporary one with Vite's
// manifest, which names each chunk's static and dynamic imports.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

interface ManifestChunk {
  file: string;
  isEntry?: boolean;
  imports?: string[];
  dynamicImports?: string[];
  css?: string[];
}
type Manifest = Record<string, ManifestChunk>;

interface Size {
  raw: number;
  gzip: number;
}

function sizeOf(path: string): Size {
  const bytes = readFileSync(path);
  return { raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
}

function add(a: Size, b: Size): Size {
  return { raw: a.raw + b.raw, gzip: a.gzip + b.gzip };
}

function kib(bytes: number): string {
  return `${(bytes / 1024).toFixed(1)} KiB`;
}

function listFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? listFiles(full) : [full];
  });
}

function buildInto(dir: string): void {
  execFileSync(
    'npx',
    [
      'vite',
      'build',
      '--config',
      'client/vite.config.ts',
      '--outDir',
      dir,
      '--emptyOutDir',
      '--manifest',
    ],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
}

/** Files loaded before the first paint: the entries and their static imports, with their CSS. */
function firstPaintFiles(manifest: Manifest): Set<string> {
  const files = new Set<string>();
  const seen = new Set<string>();
  const visit = (key: string): void => {
    if (seen.has(key)) return;
    seen.add(key);
    const chunk = manifest[key];
    if (!chunk) return;
    files.add(chunk.file);
    for (const css of chunk.css ?? []) files.add(css);
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  for (const [key, chunk] of Object.entries(manifest)) if (chunk.isEntry) visit(key);
  return files;
}

function main(): void {
  const given = process.argv[2];
  const dir = given ? resolve(given) : mkdtempSync(join(tmpdir(), 'murvane-bundle-'));
  try {
    if (!given) buildInto(dir);
    const manifestPath = join(dir, '.vite', 'manifest.json');
    if (!existsSync(manifestPath)) {
      throw new Error(`${manifestPath} is missing: build with --manifest, or pass no directory`);
    }
    const manifest = JSON.parse(readFileSync(manifestPath, 'utf8')) as Manifest;
    const first = firstPaintFiles(manifest);
    const code = listFiles(dir).filter((f) => ['.js', '.css'].includes(extname(f)));

    let firstJs: Size = { raw: 0, gzip: 0 };
    let firstCss: Size = { raw: 0, gzip: 0 };
    let total: Size = { raw: 0, gzip: 0 };
    const rows: { file: string; size: Size; first: boolean }[] = [];
    for (const path of code) {
      const file = path.slice(dir.length + 1);
      const size = sizeOf(path);
      const isFirst = first.has(file);
      total = add(total, size);
      if (isFirst && file.endsWith('.js')) firstJs = add(firstJs, size);
      if (isFirst && file.endsWith('.css')) firstCss = add(firstCss, size);
      rows.push({ file, size, first: isFirst });
    }
    rows.sort((a, b) => b.size.raw - a.size.raw);
    console.log('file                                              raw        gzip   first paint');
    for (const row of rows) {
      console.log(
        `${row.file.padEnd(46)} ${kib(row.size.raw).padStart(11)} ${kib(row.size.gzip).padStart(11)}   ${row.first ? 'yes' : ''}`,
      );
    }
    console.log('');
    console.log(`first-paint JavaScript: ${kib(firstJs.raw)} (${kib(firstJs.gzip)} gzip)`);
    console.log(`first-paint CSS:        ${kib(firstCss.raw)} (${kib(firstCss.gzip)} gzip)`);
    console.log(
      `all JavaScript and CSS: ${kib(total.raw)} (${kib(total.gzip)} gzip), ${rows.length} files`,
    );
  } finally {
    if (!given) rmSync(dir, { recursive: true, force: true });
  }
}

main();
