// Dragging roles: only roles below the user's own rank move, and only into
// slots below every role the user may not manage.

/**
 * The new order after dropping the role at `from` on slot `slot` (slots sit
 * before each role and after the last), never above the first `locked`
 * roles; null when nothing changes.
 */
export function reorderRoleIds(
  ids: readonly string[],
  from: number,
  slot: number,
  locked: number,
): string[] | null {
  if (from < locked || from < 0 || from >= ids.length) return null;
  const clamped = Math.min(Math.max(slot, locked), ids.length);
  const next = [...ids];
  const [moved] = next.splice(from, 1);
  if (moved === undefined) return null;
  const target = Math.min(from < clamped ? clamped - 1 : clamped, next.length);
  next.splice(target, 0, moved);
  return next.every((id, index) => id === ids[index]) ? null : next;
}

/** How many roles at the top the user may not manage (they are the most senior). */
export function lockedRoleCount(canManage: readonly boolean[]): number {
  const first = canManage.indexOf(true);
  return first === -1 ? canManage.length : first;
}
