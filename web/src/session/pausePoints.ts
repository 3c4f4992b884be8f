// The pauses of a saved clip as the player shows them: where they are, how far the
// playhead is into one, and the countdown that fades over its last seconds.

export type PausePoint = { timestampSec: number; freezeDurationSec: number };
export type PauseWindow = { startSec: number; endSec: number; durationSec: number };

type PausedClip = {
  clipPausePointSec?: number | null;
  freezeDurationSec?: number | null;
  drawingEvents?: { timestampSec?: unknown; freezeDurationSec?: unknown }[];
};

export const PAUSE_MATCH_TOLERANCE_SEC = 0.05;
export const DEFAULT_DRAWING_FREEZE_SEC = 3;
const COUNTDOWN_FADE_SEC = 2.2;

export function clipPausePoints(clip: PausedClip): PausePoint[] {
  const points: PausePoint[] = [];
  const main = clip.clipPausePointSec;
  const freeze = clip.freezeDurationSec;
  if (typeof main === "number" && typeof freeze === "number" && freeze > 0) {
    points.push({ timestampSec: main, freezeDurationSec: freeze });
  }
  for (const event of clip.drawingEvents ?? []) {
    if (
      typeof event.timestampSec === "number" &&
      typeof event.freezeDurationSec === "number" &&
      event.freezeDurationSec > 0
    ) {
      points.push({ timestampSec: event.timestampSec, freezeDurationSec: event.freezeDurationSec });
    }
  }
  return points;
}

export function pausePointAt(clip: PausedClip, t: number): PausePoint | null {
  return (
    clipPausePoints(clip).find(
      (p) => p.timestampSec <= t && t < p.timestampSec + p.freezeDurationSec,
    ) ?? null
  );
}

/** The freeze of the pause at `sec` (within the tolerance), or the default for a new one. */
export function freezeAtDrawingPoint(clip: PausedClip, sec: number): number {
  const match = clipPausePoints(clip).find(
    (p) => Math.abs(p.timestampSec - sec) <= PAUSE_MATCH_TOLERANCE_SEC,
  );
  return match?.freezeDurationSec ?? DEFAULT_DRAWING_FREEZE_SEC;
}

export function pauseWindow(
  timestamp: number | null | undefined,
  duration: number | null | undefined,
): PauseWindow | null {
  if (typeof timestamp !== "number" || typeof duration !== "number" || duration <= 0) return null;
  return { startSec: timestamp, endSec: timestamp + duration, durationSec: duration };
}

export function pauseProgress(window: PauseWindow, t: number): number {
  if (window.durationSec <= 0) return 0;
  return Math.min(1, Math.max(0, (t - window.startSec) / window.durationSec));
}

export type CountdownNumber = {
  remaining: number;
  atSec: number;
  fraction: number;
  sinceSec: number;
  opacity: number;
  scale: number;
  driftPx: number;
  isCurrent: boolean;
};

export function countdownFade(sinceSec: number) {
  const p = Math.min(sinceSec / COUNTDOWN_FADE_SEC, 1);
  return { opacity: 1 - p, scale: 1.35 - 0.85 * p, driftPx: 3 * p };
}

/** The numbers counting down the last whole seconds of a pause, as seen at `t`. */
export function freezeCountdown(window: PauseWindow, t: number): CountdownNumber[] {
  const n = Math.max(0, Math.max(0, Math.round(window.durationSec)) - 1);
  const numbers: CountdownNumber[] = [];
  for (let k = 0; k < n; k++) {
    const remaining = n - k;
    const atSec = window.endSec - remaining;
    if (atSec > t) continue;
    const sinceSec = t - atSec;
    const fade = countdownFade(sinceSec);
    if (fade.opacity <= 0.02) continue;
    numbers.push({
      remaining,
      atSec,
      fraction: (k + 1) / (n + 1),
      sinceSec,
      ...fade,
      isCurrent: false,
    });
  }
  const current = numbers.reduce<CountdownNumber | null>(
    (best, x) => (!best || x.sinceSec < best.sinceSec ? x : best),
    null,
  );
  if (current) current.isCurrent = true;
  return numbers;
}

export const countdownFontSize = (durationSec: number) =>
  durationSec <= 4 ? 18 : durationSec <= 7 ? 16 : 14;

/** Where playback resumes after a pause is deleted: footage keeps its place. */
export function resumeAfterPauseDeletion(
  current: number,
  pause: PausePoint,
  newDuration: number,
): number {
  const resume =
    current < pause.timestampSec
      ? current
      : Math.max(pause.timestampSec, current - pause.freezeDurationSec);
  return Math.min(newDuration, Math.max(0, resume));
}
