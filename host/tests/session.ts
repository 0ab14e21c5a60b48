// A started host with its page and test control, for the tests of the
// desktop integration.
import type { CdpPage } from './cdp';
import { controlSocketPath, HostControl } from './control';
import { connectToPage, makeHome, startHost, type HostRun } from './host-process';

export interface ControlledHost {
  run: HostRun;
  page: CdpPage;
  control: HostControl;
  home: ReturnType<typeof makeHome>;
  close(): Promise<number | null>;
}

export async function openControlledHost(
  options: {
    args?: string[];
    env?: Record<string, string>;
    home?: ReturnType<typeof makeHome>;
  } = {},
): Promise<ControlledHost> {
  const home = options.home ?? makeHome();
  const run = await startHost(home.dir, options.args ?? [], {
    MURVANE_TEST_CONTROL_SOCKET: controlSocketPath(home.dir),
    ...options.env,
  });
  await run.waitForLog(/\[murvane\] page ready in \d+ ms/);
  const page = await connectToPage(run);
  const control = await HostControl.connect(controlSocketPath(home.dir));
  // The bridge connects shortly after the page loads.
  await page.waitFor('window.__MURVANE_HOST__');
  return {
    run,
    page,
    control,
    home,
    close: async () => {
      control.close();
      page.close();
      const code = await run.stop();
      if (!options.home) home.remove();
      return code;
    },
  };
}

/** Invokes a host command from the page: {ok: value} or {rejected: text}. */
export function invokeInPage<T = unknown>(
  page: CdpPage,
  name: string,
  args: unknown = {},
): Promise<{ ok?: T; rejected?: unknown }> {
  return page.evaluate(`(async () => {
    try { return { ok: await window.__MURVANE_HOST__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)}) }; }
    catch (e) { return { rejected: e }; }
  })()`);
}

/** Starts recording a host event in the page under window.__events[name]. */
export async function recordEvents(page: CdpPage, name: string): Promise<void> {
  await page.evaluate(`(() => {
    window.__events = window.__events || {};
    if (window.__events[${JSON.stringify(name)}]) return true;
    const seen = (window.__events[${JSON.stringify(name)}] = []);
    window.__MURVANE_HOST__.listen(${JSON.stringify(name)}, (payload) => seen.push(JSON.stringify(payload)));
    return true;
  })()`);
}

export function recordedEvents(page: CdpPage, name: string): Promise<string[]> {
  return page.evaluate(`window.__events[${JSON.stringify(name)}]`);
}
