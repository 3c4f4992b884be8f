// The clip-window and freeze arithmetic of a pause, in seconds of the source video.

export const DEFAULT_SECONDS_AROUND_PAUSE = 7.5;
export const MAX_EDGE_REACH_SEC = 180;
export const MAX_CLIP_SEC = 360;
export const MIN_CLIP_SEC = 1;
export const MAX_TIMING_PREFERENCE_SEC = 45;
export const TIMING_PREFERENCE_DEFAULT_LIMIT_SEC = 30;
export const CLIP_FRAME_WINDOW_SEC = 90;
export const DEFAULT_FREEZE_SEC = 3;
export const MAX_FREEZE_SEC = 10;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function clipWindowForPause(
  pause: number,
  duration: number,
  before = DEFAULT_SECONDS_AROUND_PAUSE,
  after = DEFAULT_SECONDS_AROUND_PAUSE,
) {
  return {
    clipStartSec: Math.max(0, pause - before),
    clipEndSec: Math.min(duration, pause + after),
  };
}

/** An edge dragged to `t`: within 180 s of the pause, the clip 1 to 360 s long (1 s wins). */
export function clampClipEdge(
  edge: "start" | "end",
  t: number,
  other: number,
  duration: number,
  pause: number,
): number {
  const time = clamp(t, 0, duration);
  if (edge === "start") {
    return Math.min(
      Math.max(time, Math.max(other - MAX_CLIP_SEC, pause - MAX_EDGE_REACH_SEC)),
      other - MIN_CLIP_SEC,
    );
  }
  return Math.max(
    Math.min(time, Math.min(other + MAX_CLIP_SEC, pause + MAX_EDGE_REACH_SEC)),
    other + MIN_CLIP_SEC,
  );
}

export function shiftClipWindow(start: number, length: number, duration: number) {
  const clipStartSec = clamp(start, 0, Math.max(0, duration - length));
  return { clipStartSec, clipEndSec: clipStartSec + length };
}

export function clipWindowAround(center: number, duration: number, window = CLIP_FRAME_WINDOW_SEC) {
  const half = window / 2;
  let start = center - half;
  let end = center + half;
  if (start < 0) {
    end -= start;
    start = 0;
  }
  if (end > duration) {
    start -= end - duration;
    end = duration;
  }
  return { windowStartSec: Math.max(0, start), windowEndSec: Math.min(duration, end) };
}

/** Whole seconds (halves away from zero); below 1 is 0; at most 10. */
export function normalizeFreezeSec(sec: number): number {
  const rounded = sec >= 0 ? Math.floor(sec + 0.5) : -Math.floor(-sec + 0.5);
  if (rounded < 1) return 0;
  return Math.min(MAX_FREEZE_SEC, rounded);
}

export const voiceSyncFreezeSec = (sec: number) => Math.max(1, Math.round(sec));
export const bakeFreezeDurationSec = (sec: number) => (sec === 0 ? DEFAULT_FREEZE_SEC : sec);
export const pauseEndSec = (timestamp: number, duration: number) => timestamp + duration;
export const clampTimingPreferenceSec = (sec: number) =>
  Math.min(Math.max(sec, 0), MAX_TIMING_PREFERENCE_SEC);
