/** What the server needs from each media section of a client's offer. */
export interface OfferedSection {
  mid: string;
  kind: string;
  direction: 'sendrecv' | 'sendonly' | 'recvonly' | 'inactive';
  /** The sending track's id from `a=msid` (the client's track cid). */
  trackId: string | null;
  port: number;
}

export function parseOfferSections(sdp: string): Map<string, OfferedSection> {
  const sections = new Map<string, OfferedSection>();
  const blocks = sdp.split(/\r?\nm=/).slice(1);
  for (const block of blocks) {
    const lines = block.split(/\r?\n/);
    const [kind, port] = lines[0].split(' ');
    let mid: string | null = null;
    let direction: OfferedSection['direction'] = 'sendrecv';
    let trackId: string | null = null;
    for (const line of lines) {
      if (line.startsWith('a=mid:')) mid = line.slice(6).trim();
      else if (/^a=(sendrecv|sendonly|recvonly|inactive)$/.test(line.trim())) {
        direction = line.trim().slice(2) as OfferedSection['direction'];
      } else if (line.startsWith('a=msid:')) {
        const parts = line.slice(7).trim().split(' ');
        if (parts.length >= 2) trackId = parts[1];
      }
    }
    if (mid !== null) sections.set(mid, { mid, kind, direction, trackId, port: Number(port) });
  }
  return sections;
}

/**
 * werift marks an inactive answer section with port 0, which means
 * "rejected" and, for the first bundled section, takes the whole bundle
 * down. Sections the offer kept open stay open (port 9) while inactive.
 */
export function keepInactiveSectionsOpen(
  answer: string,
  offered: Map<string, OfferedSection>,
): string {
  const parts = answer.split(/(?=\r?\nm=)/);
  return parts
    .map((part) => {
      const mid = /\r?\na=mid:(\S+)/.exec(part)?.[1];
      const offer = mid === undefined ? undefined : offered.get(mid);
      if (!offer || offer.port === 0) return part;
      return part.replace(/^(\r?\nm=\S+) 0 /, '$1 9 ');
    })
    .join('');
}
