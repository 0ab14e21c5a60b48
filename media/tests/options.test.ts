import assert from 'node:assert/strict';
import { test } from 'node:test';
import { OptionsError, parseOptions } from '../src/options';

const SECRET = 'a-secret-that-is-long-enough-000000';
const noFile = () => {
  throw new Error('no file');
};

test('options come from flags first, then the environment', () => {
  const opts = parseOptions(
    ['--listen', '0.0.0.0:9000', '--api-key=k'],
    { MURVANE_MEDIA_API_KEY: 'env-key', MURVANE_MEDIA_API_SECRET: SECRET },
    noFile,
  );
  assert.ok(opts !== 'help');
  assert.equal(opts.host, '0.0.0.0');
  assert.equal(opts.port, 9000);
  assert.equal(opts.apiKey, 'k');
  assert.equal(opts.apiSecret, SECRET);
  assert.equal(opts.webhookUrl, null);

  const fromFile = parseOptions(
    ['--api-key', 'k', '--api-secret-file', '/x'],
    {},
    () => `${SECRET}\n`,
  );
  assert.ok(fromFile !== 'help');
  assert.equal(fromFile.apiSecret, SECRET);
  assert.equal(fromFile.port, 7880);
});

test('bad or missing options are refused with a message', () => {
  const env = { MURVANE_MEDIA_API_KEY: 'k', MURVANE_MEDIA_API_SECRET: SECRET };
  const cases: { argv: string[]; env: NodeJS.ProcessEnv; message: RegExp }[] = [
    { argv: [], env: { MURVANE_MEDIA_API_SECRET: SECRET }, message: /API key is required/ },
    { argv: ['--api-key', 'k'], env: {}, message: /API secret is required/ },
    { argv: ['--api-key', 'k', '--api-secret', 'short'], env: {}, message: /at least 32 bytes/ },
    { argv: ['--listen', 'nohost'], env, message: /bad listen address/ },
    { argv: ['--listen', '127.0.0.1:70000'], env, message: /bad listen address/ },
    { argv: ['--webhook-url', 'file:///etc/passwd'], env, message: /http or https/ },
    { argv: ['--webhook-url', 'not a url'], env, message: /bad webhook URL/ },
    { argv: ['--rtc-port-range', '5000-4000'], env, message: /bad port range/ },
    { argv: ['--frobnicate', '1'], env, message: /unknown option/ },
    { argv: ['--api-key'], env, message: /needs a value/ },
  ];
  for (const c of cases) {
    assert.throws(
      () => parseOptions(c.argv, c.env, noFile),
      (err: unknown) => err instanceof OptionsError && c.message.test(err.message),
      c.argv.join(' '),
    );
  }
});
