import { readFileSync } from 'node:fs';
import { HELP, OptionsError, parseOptions } from './options';
import { startMediaServer } from './server';

async function main(): Promise<void> {
  let options;
  try {
    options = parseOptions(process.argv.slice(2), process.env, (path) =>
      readFileSync(path, 'utf8'),
    );
  } catch (err) {
    if (err instanceof OptionsError) {
      console.error(`murvane-media: ${err.message}\n${HELP}`);
      process.exit(2);
    }
    throw err;
  }
  if (options === 'help') {
    console.log(HELP);
    return;
  }
  const server = await startMediaServer(options);
  const stop = () => {
    server.stop().finally(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  // Test harnesses hold our standard input: when they die, so do we.
  if (process.env.MURVANE_MEDIA_EXIT_WITH_STDIN === '1') {
    process.stdin.on('end', stop);
    process.stdin.on('error', stop);
    process.stdin.resume();
  }
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
