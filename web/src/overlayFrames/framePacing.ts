// How many overlay frames the workers may paint at once. While the page's own turns come
// promptly every worker may be busy; a turn that comes late means the page's thread waited
// for a core, so fewer frames are handed out until the page is prompt again. Two stay
// handed out even then: on a machine busy with other programs the page waits for a core
// whatever the workers do, and a save made by one worker would take many times as long.

/** Most frame workers: each keeps its own pictures of held runs, so more paint those more often. */
export const mostFrameWorkers = 6;

/**
 * Frame workers for this many processors: one on each, up to the most. No core is kept for
 * the page: the workers' threads run below it, so it gets a core ahead of them, while on two
 * cores one worker left the second core idle and a save took half as long again.
 */
export function frameWorkerCount(processors: number): number {
  return Math.max(1, Math.min(mostFrameWorkers, processors));
}

/** A turn this late is a stall the user notices. */
export const lateTurnMs = 50;
/** A turn this prompt leaves the page room for more frames at once. */
export const promptTurnMs = 16;

export class FramePacer {
  private readonly most: number;
  private readonly fewest: number;
  private current: number;

  constructor(most: number) {
    this.most = Math.max(1, most);
    this.fewest = Math.min(2, this.most);
    this.current = this.most;
  }

  /** Frames that may be painting at once now. */
  get limit(): number {
    return this.current;
  }

  /** How late the page's last turn came: halves the limit when late, adds one when prompt. */
  turn(lateMs: number): void {
    if (lateMs >= lateTurnMs) this.current = Math.max(this.fewest, Math.floor(this.current / 2));
    else if (lateMs < promptTurnMs) this.current = Math.min(this.most, this.current + 1);
  }
}
