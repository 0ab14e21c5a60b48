// Lint step: fails when a style sheet of the client uses CSS that the engines
// in package.json's browserslist entry would drop, even after the build's
// lowering. With file arguments it checks those files instead.
//   node --import tsx client/tooling/checkBrowserSupport.ts [file.css…]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { audience, checkStyleSheet } from './browserSupport';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
const styleRoots = ['assets/styles', 'client'];
const skipped = new Set(['node_modules', 'dist']);

function styleSheets(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    if (skipped.has(name)) return [];
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) return styleSheets(full);
    return name.endsWith('.css') ? [full] : [];
  });
}

export interface CheckOutput {
  error(line: string): void;
  log(line: string): void;
}

/** Checks the given style sheets (the client's own when none): 0 when they fit, 1 when not, 2 when nothing can be checked. */
export function runCheck(files: string[], out: CheckOutput = console): number {
  const sheets =
    files.length > 0
      ? files.map((file) => path.resolve(file))
      : styleRoots.flatMap((root) => styleSheets(path.join(repoRoot, root)));
  const who = audience(undefined, repoRoot);
  if (who.engines.length === 0) {
    out.error('browser support: the browserslist entry names no engine to check against');
    return 2;
  }
  let failed = 0;
  for (const file of sheets) {
    const shown = path.relative(process.cwd(), file);
    for (const finding of checkStyleSheet(shown, readFileSync(file, 'utf8'), who)) {
      failed += 1;
      out.error(
        `${finding.file}:${finding.line}:${finding.column}: ${finding.feature} is ${finding.message}`,
      );
    }
  }
  const engines = who.engines.map((engine) => engine.label).join(', ');
  if (failed > 0) {
    out.error(`browser support: ${failed} use(s) of CSS that ${engines} lack(s)`);
    return 1;
  }
  out.log(`browser support: ${sheets.length} style sheet(s) fit ${engines}`);
  return 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = runCheck(process.argv.slice(2));
}
