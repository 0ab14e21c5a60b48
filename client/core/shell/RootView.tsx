import { DesktopTitleBar } from '../../desktop/DesktopTitleBar';

/**
 * The root layout: the title bar on top and the current screen below it.
 * The screens (update screen, sign-in page, application page) mount into
 * the main region.
 */
export function RootView() {
  return (
    <div className="app-root">
      <DesktopTitleBar />
      <main className="app-root-main" />
    </div>
  );
}
