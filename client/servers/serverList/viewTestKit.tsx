// Shared setup of the server views' tests: a signed-in user, the REST client
// answered by a scripted fetch, the real shell navigation, and pointer events
// (jsdom has no PointerEvent).
import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { resetSessionEndState } from '../../core/api/client';
import {
  TEST_USER,
  installFakeFetch,
  json,
  makeToken,
  storeSession,
  type RecordedCall,
} from '../../core/api/testSupport';
import { resetTokenState } from '../../core/api/tokens';
import { authStore } from '../../core/session/authStore';
import { createShellNavigation } from '../../core/shell/navigation';
import { ShellNavigationContext } from '../../core/shell/regions';
import { configureShell, resetShellServices, shellServices } from '../../core/shell/services';
import { resetStores } from '../../core/shell/testKit';
import { sidebarStore } from '../sidebar/views/sidebarStore';
import { cancelDrag } from '../sidebar/views/dragController';
import { serverDialogStore } from './dialogStore';
import { resetServerViews } from './services';

export const USER_ID = TEST_USER.id;

class TestPointerEvent extends MouseEvent {
  readonly pointerId: number;
  readonly pointerType: string;
  constructor(type: string, init: PointerEventInit = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 1;
    this.pointerType = init.pointerType ?? 'mouse';
  }
}

export function installPointerEvents(): void {
  if (!('PointerEvent' in window)) {
    Object.defineProperty(window, 'PointerEvent', { value: TestPointerEvent, configurable: true });
  }
}

export interface ViewWorld {
  calls: RecordedCall[];
  /** Calls other than GET, as "METHOD path". */
  writes: () => string[];
}

export type ViewRoute = (
  call: RecordedCall,
) => Response | undefined | Promise<Response | undefined>;

/** Fresh stores, a session and a scripted service; unanswered calls get an empty list. */
export function setUpViews(route: ViewRoute = () => undefined): ViewWorld {
  installPointerEvents();
  localStorage.clear();
  resetTokenState();
  resetSessionEndState();
  resetStores();
  resetShellServices();
  // Hub groups are not under test here; no connection is attempted.
  configureShell({ realtime: { joinServer: () => Promise.resolve() } });
  resetServerViews();
  cancelDrag();
  sidebarStore.getState().reset();
  serverDialogStore.getState().reset();
  storeSession(makeToken(3600));
  authStore.setState({ isAuthenticated: true, user: TEST_USER });
  const { calls } = installFakeFetch(async (call) => {
    const answer = await route(call);
    return answer ?? json(200, []);
  });
  return {
    calls,
    writes: () => calls.filter((call) => call.method !== 'GET').map((c) => `${c.method} ${c.path}`),
  };
}

/** Renders a view inside the shell's navigation context. */
export function renderWithShell(view: ReactElement) {
  const navigation = createShellNavigation(shellServices);
  return {
    navigation,
    ...render(
      <ShellNavigationContext.Provider value={navigation}>{view}</ShellNavigationContext.Provider>,
    ),
  };
}

export { json };
