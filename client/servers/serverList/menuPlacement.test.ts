import { describe, expect, test } from 'vitest';
import {
  MENU_EDGE_MARGIN as M,
  placeAtPoint,
  placeSubmenu,
  type AnchorBox,
  type MenuPlacement,
  type MenuSize,
} from './menuPlacement';

const WINDOW = { width: 1280, height: 720 };

describe('a menu at the pointer', () => {
  test.each([
    [
      'fits down and right',
      { left: 100, top: 100 },
      { width: 200, height: 300 },
      { left: 100, top: 100 },
    ],
    [
      'flips up near the bottom',
      { left: 100, top: 650 },
      { width: 200, height: 300 },
      { left: 100, top: 350 },
    ],
    [
      'flips left near the right edge',
      { left: 1200, top: 100 },
      { width: 200, height: 300 },
      { left: 1000, top: 100 },
    ],
    [
      'flips both ways in the corner',
      { left: 1270, top: 700 },
      { width: 200, height: 300 },
      { left: 1070, top: 400 },
    ],
    // Exactly touching the margin still counts as fitting.
    [
      'fits to the last pixel',
      { left: 100, top: 720 - M - 300 },
      { width: 200, height: 300 },
      { left: 100, top: 412 },
    ],
    // 500 px below a pointer at 400 does not fit, nor 500 px above it: shifted up to the margin.
    [
      'shifted when neither side has room',
      { left: 100, top: 400 },
      { width: 200, height: 500 },
      { left: 100, top: 720 - M - 500 },
    ],
    [
      'a pointer inside the margin is moved off the edge',
      { left: 2, top: 3 },
      { width: 200, height: 100 },
      { left: M, top: M },
    ],
  ] as const)('%s', (_, point, size, expected) => {
    expect(placeAtPoint(point, size, WINDOW)).toEqual(expected);
  });

  test('a menu taller than the window is capped to it and starts at the top margin', () => {
    expect(placeAtPoint({ left: 100, top: 600 }, { width: 200, height: 900 }, WINDOW)).toEqual({
      left: 100,
      top: M,
      maxHeight: 720 - 2 * M,
    });
  });
});

describe('a submenu beside its item', () => {
  const item = (left: number, top: number): AnchorBox => ({
    left,
    top,
    right: left + 180,
    bottom: top + 34,
  });

  test.each([
    [
      'to the right, tops lined up',
      item(100, 200),
      { width: 190, height: 220 },
      { left: 280, top: 200 },
    ],
    [
      'to the left where the right has no room',
      item(1000, 200),
      { width: 190, height: 220 },
      { left: 810, top: 200 },
    ],
    // Low in the window the submenu ends level with the item's bottom instead.
    [
      'upwards near the bottom',
      item(100, 640),
      { width: 190, height: 220 },
      { left: 280, top: 674 - 220 },
    ],
    // Wider than either side: kept inside, over its parent.
    [
      'kept inside when neither side has room',
      item(500, 200),
      { width: 900, height: 220 },
      { left: 1280 - M - 900, top: 200 },
    ],
  ] as const)('%s', (_, anchor, size, expected) => {
    expect(placeSubmenu(anchor, size, WINDOW)).toEqual(expected);
  });
});

describe('whatever the anchor and size', () => {
  const inside = (placed: MenuPlacement, size: MenuSize) => {
    const height = placed.maxHeight ?? size.height;
    return (
      placed.left >= M &&
      placed.top >= M &&
      placed.left + Math.min(size.width, WINDOW.width - 2 * M) <= WINDOW.width - M &&
      placed.top + height <= WINDOW.height - M
    );
  };

  test('every menu and submenu lies inside the window with its margin', () => {
    const sizes: MenuSize[] = [
      { width: 188, height: 40 },
      { width: 260, height: 330 },
      { width: 240, height: 719 },
      { width: 200, height: 2000 },
    ];
    const failures: string[] = [];
    for (let x = -20; x <= WINDOW.width + 20; x += 37) {
      for (let y = -20; y <= WINDOW.height + 20; y += 23) {
        for (const size of sizes) {
          const atPoint = placeAtPoint({ left: x, top: y }, size, WINDOW);
          if (!inside(atPoint, size)) failures.push(`point ${x},${y} ${JSON.stringify(atPoint)}`);
          const box = { left: x, top: y, right: x + 180, bottom: y + 34 };
          const beside = placeSubmenu(box, size, WINDOW);
          if (!inside(beside, size)) failures.push(`item ${x},${y} ${JSON.stringify(beside)}`);
        }
      }
    }
    expect(failures).toEqual([]);
  });
});
