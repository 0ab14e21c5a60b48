/**
 * Decides who is speaking from the audio-level header extension (RFC 6464:
 * 0 is the loudest, 127 silence, in -dBov). A track counts as speaking when
 * enough of its recent packets are louder than the threshold, which rides
 * over the short gaps between syllables without flickering.
 */
export const LOUD_LEVEL_DBOV = 40;
const WINDOW_MS = 500;
const ACTIVE_SHARE = 0.3;

interface Sample {
  at: number;
  level: number;
}

export class SpeakerDetector {
  private readonly samples = new Map<string, Sample[]>();

  record(participantSid: string, level: number, now: number): void {
    let list = this.samples.get(participantSid);
    if (!list) {
      list = [];
      this.samples.set(participantSid, list);
    }
    list.push({ at: now, level });
    while (list.length > 0 && list[0].at < now - WINDOW_MS) list.shift();
  }

  forget(participantSid: string): void {
    this.samples.delete(participantSid);
  }

  /** Speaking participants with a 0..1 loudness, loudest first. */
  speakers(now: number): { sid: string; level: number }[] {
    const out: { sid: string; level: number }[] = [];
    for (const [sid, list] of this.samples) {
      while (list.length > 0 && list[0].at < now - WINDOW_MS) list.shift();
      if (list.length === 0) continue;
      const loud = list.filter((s) => s.level <= LOUD_LEVEL_DBOV);
      // Packets arrive every 20 ms; judge the share of a full window so a
      // lone loud packet after silence does not count.
      const expected = Math.max(list.length, WINDOW_MS / 20);
      if (loud.length / expected < ACTIVE_SHARE) continue;
      const meanDbov = loud.reduce((sum, s) => sum + s.level, 0) / loud.length;
      out.push({ sid, level: Math.pow(10, -meanDbov / 20) });
    }
    return out.sort((a, b) => b.level - a.level);
  }
}
