import { useCallback, useEffect, useRef, useState } from 'react';
import type { MouseEvent as ReactMouseEvent } from 'react';
import { isDesktopHost } from './hostBridge';
import { hostWindow } from './hostWindow';
import { movedEnoughToDrag, type Point } from './titleBarDrag';

const PRIMARY_BUTTON = 0;
const PRIMARY_BUTTON_MASK = 1;

/** The client's own title bar: the main window has no system frame. */
export function DesktopTitleBar() {
  const inHost = isDesktopHost();
  const pressedAt = useRef<Point | null>(null);
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!inHost) return undefined;
    let mounted = true;
    const refresh = () => {
      void hostWindow.isMaximized().then((value) => {
        if (mounted && value !== undefined) setMaximized(value);
      });
    };
    refresh();
    const stop = hostWindow.onResized(refresh);
    return () => {
      mounted = false;
      stop();
    };
  }, [inHost]);

  const toggleMaximize = useCallback(async () => {
    await hostWindow.toggleMaximize();
    const value = await hostWindow.isMaximized();
    if (value !== undefined) setMaximized(value);
  }, []);

  const onMouseDown = (event: ReactMouseEvent) => {
    if (!inHost || event.button !== PRIMARY_BUTTON) return;
    pressedAt.current = { x: event.clientX, y: event.clientY };
  };
  const onMouseMove = (event: ReactMouseEvent) => {
    const start = pressedAt.current;
    if (!inHost || !start || event.buttons !== PRIMARY_BUTTON_MASK) return;
    if (!movedEnoughToDrag(start, { x: event.clientX, y: event.clientY })) return;
    pressedAt.current = null;
    event.preventDefault();
    void hostWindow.startDragging();
  };
  const clearPress = () => {
    pressedAt.current = null;
  };
  const onDoubleClick = () => {
    if (!inHost) return;
    pressedAt.current = null;
    void toggleMaximize();
  };
  const dragHandlers = {
    onMouseDown,
    onMouseMove,
    onMouseUp: clearPress,
    onMouseLeave: clearPress,
    onDoubleClick,
  };

  return (
    <header className="desktop-titlebar">
      <div className="desktop-titlebar-brand" {...dragHandlers}>
        <span className="desktop-titlebar-mark" aria-hidden="true">
          <span className="desktop-titlebar-mark-core" />
          <span className="desktop-titlebar-mark-orbit desktop-titlebar-mark-orbit-a" />
          <span className="desktop-titlebar-mark-orbit desktop-titlebar-mark-orbit-b" />
        </span>
        <span className="desktop-titlebar-copy">
          <strong>Murvane</strong>
        </span>
      </div>
      <div className="desktop-titlebar-drag" {...dragHandlers} />
      {inHost && (
        <div className="desktop-titlebar-controls">
          <button
            type="button"
            className="desktop-titlebar-control"
            aria-label="Küçült"
            title="Küçült"
            onClick={() => void hostWindow.minimize()}
          >
            <span className="desktop-titlebar-glyph is-minimize" />
          </button>
          <button
            type="button"
            className="desktop-titlebar-control"
            aria-label={maximized ? 'Eski boyuta getir' : 'Büyüt'}
            title={maximized ? 'Eski boyuta getir' : 'Büyüt'}
            onClick={() => void toggleMaximize()}
          >
            <span
              className={`desktop-titlebar-glyph ${maximized ? 'is-restore' : 'is-maximize'}`}
            />
          </button>
          <button
            type="button"
            className="desktop-titlebar-control is-close"
            aria-label="Kapat"
            title="Kapat"
            onClick={() => void hostWindow.close()}
          >
            <span className="desktop-titlebar-glyph is-close" />
          </button>
        </div>
      )}
    </header>
  );
}
