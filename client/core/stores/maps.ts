// Small immutable helpers for the id-keyed maps the stores hold.

export type IdMap<V> = Record<string, V>;

export function withoutKey<V>(map: IdMap<V>, key: string): IdMap<V> {
  if (!Object.hasOwn(map, key)) return map;
  return Object.fromEntries(Object.entries(map).filter(([held]) => held !== key));
}

export function withKey<V>(map: IdMap<V>, key: string, value: V): IdMap<V> {
  return { ...map, [key]: value };
}

/** Applies `update` to every list of the map; lists that come back unchanged stay shared. */
export function mapEveryList<T>(map: IdMap<T[]>, update: (item: T) => T): IdMap<T[]> {
  let changed = false;
  const next: IdMap<T[]> = {};
  for (const [key, list] of Object.entries(map)) {
    const updated = mapList(list, update);
    if (updated !== list) changed = true;
    next[key] = updated;
  }
  return changed ? next : map;
}

/** Maps a list, returning the same list when no item changed. */
export function mapList<T>(list: T[], update: (item: T) => T): T[] {
  let changed = false;
  const next = list.map((item) => {
    const updated = update(item);
    if (updated !== item) changed = true;
    return updated;
  });
  return changed ? next : list;
}

/** Drops keys whose value is undefined, so a merge does not blank fields. */
export function definedFields<T extends object>(partial: T): Partial<T> {
  const result: Partial<T> = {};
  for (const key of Object.keys(partial) as (keyof T)[]) {
    if (partial[key] !== undefined) result[key] = partial[key];
  }
  return result;
}

/** Keeps only fields with a value (neither undefined nor null). */
export function presentFields<T extends object>(partial: T): Partial<T> {
  const result: Partial<T> = {};
  for (const key of Object.keys(partial) as (keyof T)[]) {
    if (partial[key] !== undefined && partial[key] !== null) result[key] = partial[key];
  }
  return result;
}
