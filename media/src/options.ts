import type { MediaServerOptions } from './server';

export class OptionsError extends Error {}

const HELP = `usage: node --import tsx media/src/main.ts [options]
  --listen HOST:PORT     where to listen (env MURVANE_MEDIA_LISTEN, default 127.0.0.1:7880)
  --api-key KEY          API key tokens are issued with (env MURVANE_MEDIA_API_KEY, required)
  --api-secret SECRET    API secret tokens are signed with (env MURVANE_MEDIA_API_SECRET, required)
  --api-secret-file PATH read the secret from a file instead (env MURVANE_MEDIA_API_SECRET_FILE)
  --webhook-url URL      POST room events here (env MURVANE_MEDIA_WEBHOOK_URL)
  --rtc-port-range A-B   UDP ports for media (env MURVANE_MEDIA_RTC_PORTS)
  --help                 this text`;

export function parseOptions(
  argv: string[],
  env: NodeJS.ProcessEnv,
  readFile: (path: string) => string,
): MediaServerOptions | 'help' {
  const flags = new Map<string, string>();
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--help' || arg === '-h') return 'help';
    if (!arg.startsWith('--')) throw new OptionsError(`unexpected argument ${arg}`);
    const eq = arg.indexOf('=');
    if (eq > 0) {
      flags.set(arg.slice(2, eq), arg.slice(eq + 1));
    } else {
      const value = argv[i + 1];
      if (value === undefined) throw new OptionsError(`${arg} needs a value`);
      flags.set(arg.slice(2), value);
      i++;
    }
  }
  const known = [
    'listen',
    'api-key',
    'api-secret',
    'api-secret-file',
    'webhook-url',
    'rtc-port-range',
  ];
  for (const name of flags.keys())
    if (!known.includes(name)) throw new OptionsError(`unknown option --${name}`);
  const pick = (flag: string, envName: string) => flags.get(flag) ?? env[envName] ?? undefined;

  const listen = pick('listen', 'MURVANE_MEDIA_LISTEN') ?? '127.0.0.1:7880';
  const colon = listen.lastIndexOf(':');
  const host = colon > 0 ? listen.slice(0, colon).replace(/^\[|\]$/g, '') : '';
  const port = Number(listen.slice(colon + 1));
  if (!host || !Number.isInteger(port) || port < 0 || port > 65535)
    throw new OptionsError(`bad listen address ${listen}`);

  const apiKey = pick('api-key', 'MURVANE_MEDIA_API_KEY');
  let apiSecret = pick('api-secret', 'MURVANE_MEDIA_API_SECRET');
  const secretFile = pick('api-secret-file', 'MURVANE_MEDIA_API_SECRET_FILE');
  if (!apiSecret && secretFile) apiSecret = readFile(secretFile).trim();
  if (!apiKey)
    throw new OptionsError('an API key is required (--api-key or MURVANE_MEDIA_API_KEY)');
  if (!apiSecret)
    throw new OptionsError(
      'an API secret is required (--api-secret, --api-secret-file or MURVANE_MEDIA_API_SECRET)',
    );
  // HS256 with a short secret is guessable; LiveKit's own tools refuse under 32 bytes.
  if (Buffer.byteLength(apiSecret) < 32)
    throw new OptionsError('the API secret must be at least 32 bytes');

  const webhookUrl = pick('webhook-url', 'MURVANE_MEDIA_WEBHOOK_URL') ?? null;
  if (webhookUrl !== null) {
    let parsed: URL;
    try {
      parsed = new URL(webhookUrl);
    } catch {
      throw new OptionsError(`bad webhook URL ${webhookUrl}`);
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:')
      throw new OptionsError('the webhook URL must be http or https');
  }

  let portRange: [number, number] | undefined;
  const range = pick('rtc-port-range', 'MURVANE_MEDIA_RTC_PORTS');
  if (range) {
    const m = /^(\d+)-(\d+)$/.exec(range);
    if (!m || Number(m[1]) >= Number(m[2]) || Number(m[2]) > 65535)
      throw new OptionsError(`bad port range ${range}`);
    portRange = [Number(m[1]), Number(m[2])];
  }

  return {
    host,
    port,
    apiKey,
    apiSecret,
    webhookUrl,
    peer: { extraHostAddresses: ['127.0.0.1'], portRange },
  };
}

export { HELP };
