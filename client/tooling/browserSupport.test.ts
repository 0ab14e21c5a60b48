// @vitest-environment node
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import { afterAll, describe, expect, test } from 'vitest';
import { audience, checkStyleSheet } from './browserSupport';
import { runCheck } from './checkBrowserSupport';

const desktopEngine = audience('chrome 102');

function features(css: string, who = desktopEngine): string[] {
  return checkStyleSheet('sample.css', css, who).map((finding) => finding.feature);
}

describe('style sheets against the desktop engine', () => {
  test.each([
    [
      'color-mix() over a variable, which the build cannot work out',
      '.a { background: color-mix(in srgb, var(--accent) 20%, transparent); }',
      ['function color-mix()'],
    ],
    ['field-sizing', '.a { field-sizing: content; }', ['property field-sizing']],
    ['the :has() selector', '.a:has(.b) { color: red; }', ['selector :has']],
    ['a keyword of a known property', '.a { text-wrap: balance; }', ['property text-wrap']],
    ['dynamic viewport units', '.a { height: 50dvh; }', ['unit dvh']],
    ['an at-rule the engine lacks', '@scope (.a) { .b { color: red; } }', ['at-rule @scope']],
    [
      'scrollbar-width without a fallback',
      '.a { scrollbar-width: none; }',
      ['property scrollbar-width'],
    ],
  ])('%s is reported', (_name, css, expected) => {
    expect(features(css)).toEqual(expected);
  });

  test.each([
    [
      'color-mix() of literal colours, which the build lowers',
      ':root { --veil: color-mix(in srgb, #4b8eff 22%, #262a31); } .a { background: color-mix(in srgb, #10141a 78%, transparent); }',
    ],
    ['nested rules, which the build flattens', '.a { color: red; & .b { color: blue; } }'],
    ['a family list falls back by itself', '.a { font-family: ui-monospace, monospace; }'],
    ['a value after its fallback', '.a { height: 100vh; height: 100dvh; }'],
    [
      'a use guarded by @supports',
      '@supports (field-sizing: content) { .a { field-sizing: content; } }',
    ],
    [
      'a use marked as backed by a fallback',
      '.a {\n  /* fallback: ::-webkit-scrollbar */\n  scrollbar-width: none;\n}\n.a::-webkit-scrollbar { display: none; }',
    ],
    ['what the engine has', '.a { inset: 0; aspect-ratio: 1; gap: 4px; display: flow-root; }'],
  ])('%s passes', (_name, css) => {
    expect(features(css)).toEqual([]);
  });

  test('the verdict follows the engines asked about', () => {
    const css = '.a:has(.b) { field-sizing: content; }';
    expect(features(css, audience('chrome 130'))).toEqual([]);
    const findings = checkStyleSheet('sample.css', css, audience(['chrome 130', 'firefox 115']));
    expect(findings.map((finding) => finding.message)).toEqual([
      'not supported by firefox 115',
      'not supported by firefox 115',
    ]);
  });

  test('a finding points at the line and column in the source', () => {
    const css = [
      '.a {',
      '  color: red;',
      '}',
      '',
      '.box {',
      '  padding: 2px;',
      '  field-sizing: content;',
      '}',
    ].join('\n');
    expect(checkStyleSheet('box.css', css, desktopEngine)).toEqual([
      {
        file: 'box.css',
        line: 7,
        column: 3,
        feature: 'property field-sizing',
        message: 'not supported by chrome 102',
      },
    ]);
  });

  test('a sheet the build cannot read is reported, not passed', () => {
    const [finding, ...more] = checkStyleSheet(
      'broken.css',
      '.a ! .b { color: red; }',
      desktopEngine,
    );
    expect(more).toEqual([]);
    expect(finding).toMatchObject({ file: 'broken.css', line: 1, feature: 'style sheet' });
    expect(finding?.message).toMatch(/^cannot be lowered: /);
  });
});

describe('the lint step', () => {
  const scratch = mkdtempSync(path.join(tmpdir(), 'murvane-browser-support-'));
  afterAll(() => rmSync(scratch, { recursive: true, force: true }));

  function lint(...files: string[]) {
    const errors: string[] = [];
    const logs: string[] = [];
    const code = runCheck(files, {
      error: (line) => errors.push(line),
      log: (line) => logs.push(line),
    });
    return { code, errors, logs };
  }

  test('fails on a sheet with features the desktop engine lacks, naming file and line', () => {
    const sample = path.join(scratch, 'too-new.css');
    writeFileSync(
      sample,
      '.composer-input {\n  field-sizing: content;\n  background: color-mix(in srgb, var(--accent) 20%, transparent);\n}\n',
    );
    const run = lint(sample);
    expect(run.code).toBe(1);
    expect(run.errors[0]).toMatch(
      /too-new\.css:2:3: property field-sizing is not supported by chrome 102$/,
    );
    expect(run.errors[1]).toMatch(
      /too-new\.css:3:3: function color-mix\(\) is not supported by chrome 102$/,
    );
  });

  test("passes on the client's own style sheets", () => {
    const run = lint();
    expect(run.errors).toEqual([]);
    expect(run.code).toBe(0);
    expect(run.logs.join('\n')).toMatch(/fit chrome 102/);
  });
});

describe('client code against the desktop engine', () => {
  const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

  test.each([
    ['a built-in method newer than the engine', true, 'export const last = [3, 1].toSorted();'],
    ['another one', true, 'export const next = [3, 1].with(0, 2);'],
    ['what the engine has', false, 'export const last = [3, 1].at(-1);'],
  ])(
    '%s: reported %s',
    async (_name, reported, code) => {
      const eslint = new ESLint({ cwd: repoRoot });
      const [result] = await eslint.lintText(code, {
        filePath: path.join(repoRoot, 'client/core/sample.ts'),
      });
      const rules = result!.messages.map((message) => message.ruleId);
      expect(rules.includes('compat/compat')).toBe(reported);
    },
    60_000,
  );
});
