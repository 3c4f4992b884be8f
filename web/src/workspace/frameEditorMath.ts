// The clip frame editor's rules: the 90 s window and its filmstrip, fractions of the strip,
// the auto-pan while a bracket is held beyond the strip, the freeze capsule, the prompts and
// the window that follows a recording.

export const WINDOW_SEC = 90;
export const PAN_STEP_SEC = 20;
export const PREFETCH_LEAD_SEC = 40;
export const FREEZE_PX_PER_SEC = 22;
export const TIMING_PROMPT_LIMIT_SEC = 30;
export const FOLLOW_TRIGGER_SEC = 0.15 * WINDOW_SEC;
export const FOLLOW_PLACEMENT_SEC = 0.6 * WINDOW_SEC;
export const FOLLOW_MINIMUM_SEC = 0.05;
const PAN_SPEED_MIN = 6;
const PAN_SPEED_MAX = 220;
const PAN_FULL_AFTER_SEC = 2.5;

const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));
const maxWindowStart = (duration: number) => Math.max(0, duration - WINDOW_SEC);

export type TimeWindow = { startSec: number; endSec: number };

/** The window shown: the pan start when panned, else the base window's start. */
export function shownWindow(
  panStartSec: number | null,
  baseStartSec: number,
  duration: number,
): TimeWindow {
  const startSec = panStartSec ?? baseStartSec;
  return { startSec, endSec: Math.min(duration, startSec + WINDOW_SEC) };
}

/** The filmstrip's window: a panned start snaps to 20 s steps so jobs restart rarely. */
export function filmstripWindow(
  panStartSec: number | null,
  shownStartSec: number,
  duration: number,
): TimeWindow {
  const startSec =
    panStartSec === null
      ? shownStartSec
      : clamp(
          Math.floor(panStartSec / PAN_STEP_SEC + 0.5) * PAN_STEP_SEC,
          0,
          maxWindowStart(duration),
        );
  return { startSec, endSec: Math.min(duration, startSec + WINDOW_SEC) };
}

/** The window prefetched 40 s ahead in the direction of the dragged bracket. */
export function prefetchWindow(
  filmstripStartSec: number,
  edge: "start" | "end",
  duration: number,
): TimeWindow {
  const lead = edge === "end" ? PREFETCH_LEAD_SEC : -PREFETCH_LEAD_SEC;
  const startSec = clamp(filmstripStartSec + lead, 0, maxWindowStart(duration));
  return { startSec, endSec: Math.min(duration, startSec + WINDOW_SEC) };
}

export function fractionOf(t: number, window: TimeWindow): number {
  const length = window.endSec - window.startSec;
  return length > 0 ? clamp((t - window.startSec) / length, 0, 1) : 0;
}

/** The auto-pan direction and speed (video seconds per second), or null over the strip. */
export function autoPanVelocity(
  pointerX: number,
  stripLeft: number,
  stripWidth: number,
  heldSec: number,
): { direction: "left" | "right"; speed: number } | null {
  const beyond = Math.max(stripLeft - pointerX, pointerX - (stripLeft + stripWidth));
  if (beyond <= 0 || stripWidth <= 0) return null;
  const h = Math.min(1, heldSec / PAN_FULL_AFTER_SEC);
  const base = PAN_SPEED_MIN + h * h * (PAN_SPEED_MAX - PAN_SPEED_MIN);
  const distance = 0.6 + 0.4 * Math.min(1, beyond / (0.375 * stripWidth));
  return { direction: pointerX < stripLeft ? "left" : "right", speed: base * distance };
}

export function pannedStart(
  panBaseSec: number,
  direction: "left" | "right",
  speed: number,
  dtSec: number,
  duration: number,
): number {
  const delta = speed * dtSec * (direction === "left" ? -1 : 1);
  return clamp(panBaseSec + delta, 0, maxWindowStart(duration));
}

/** The freeze a capsule drag proposes: one second per 22 px (the store clamps it). */
export const capsuleFreezeSec = (fromSec: number, dxPx: number) =>
  fromSec + Math.round(dxPx / FREEZE_PX_PER_SEC);

/** Whether releasing a bracket offers the timing as the default for future clips. */
export const offersTimingPrompt = (beforeSec: number, afterSec: number) =>
  beforeSec <= TIMING_PROMPT_LIMIT_SEC && afterSec <= TIMING_PROMPT_LIMIT_SEC;

/** '7.5s', '8s': one decimal, none when whole. */
export function promptSeconds(sec: number): string {
  const rounded = Math.round(sec * 10) / 10;
  return `${Number.isInteger(rounded) ? rounded.toFixed(0) : rounded.toFixed(1)}s`;
}

/** The new window start that keeps a recorded position in view, or null to stay. */
export function followRecordingStart(
  nowSec: number,
  shown: TimeWindow,
  duration: number,
): number | null {
  if (nowSec < shown.endSec - FOLLOW_TRIGGER_SEC) return null;
  const start = clamp(nowSec - FOLLOW_PLACEMENT_SEC, 0, maxWindowStart(duration));
  return Math.abs(start - shown.startSec) > FOLLOW_MINIMUM_SEC ? start : null;
}
