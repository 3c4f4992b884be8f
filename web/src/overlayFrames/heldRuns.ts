// After its entrance most of a drawn pause stands still (a space, an arrow, a ring's rim)
// while a few arcs turn, and the still layers' blurs and shadows are most of a frame's
// painting. So a run of layers that paints the same in many frames is held: a worker
// paints it once, keeps the picture and lays it in one step in every frame after.
// Layers compose one over another, so a run laid as one picture looks as painted in turn.
import type { Layer } from "./shapes/displayList";

/** Part of a frame: layers painted as they are, or a run kept under `held` once painted. */
export type FramePart = { layers: Layer[]; held?: number };

/** A frame's parts, and a text that is the same for two frames exactly when they paint the same. */
export type PlannedFrame = { key: string; parts: FramePart[] };

// A held run costs each worker a painting and a full read-back to find its area, so a run
// is held only where it repeats often enough for that to pay.
export const heldFromFrames = 8;

// Held runs are numbered across rasterisations, as the workers keep their pictures.
let nextHeld = 0;

type Run = { start: number; end: number; lasting: boolean; key: string };

function runs(codes: number[], lasting: (code: number) => boolean): Run[] {
  const out: Run[] = [];
  for (let start = 0; start < codes.length;) {
    const still = lasting(codes[start]);
    let end = start + 1;
    while (end < codes.length && lasting(codes[end]) === still) end++;
    out.push({ start, end, lasting: still, key: codes.slice(start, end).join(",") });
    start = end;
  }
  return out;
}

function countFrames<T>(lists: T[][]): Map<T, number> {
  const counts = new Map<T, number>();
  for (const list of lists) {
    for (const item of new Set(list)) counts.set(item, (counts.get(item) ?? 0) + 1);
  }
  return counts;
}

/**
 * Each frame's parts, from its layers (bottom to top) and their keys: texts that are the
 * same for two layers exactly when they paint the same.
 */
export function planFrames(frames: Layer[][], keys: string[][]): PlannedFrame[] {
  const codeOf = new Map<string, number>();
  const coded = keys.map((frame) =>
    frame.map((key) => {
      let code = codeOf.get(key);
      if (code === undefined) codeOf.set(key, (code = codeOf.size));
      return code;
    }),
  );
  const layerFrames = countFrames(coded);
  const lasting = (code: number) => layerFrames.get(code)! >= heldFromFrames;
  const frameRuns = coded.map((codes) => runs(codes, lasting));
  const runFrames = countFrames(
    frameRuns.map((list) => list.filter((r) => r.lasting).map((r) => r.key)),
  );
  const heldOf = new Map<string, number>();
  return frames.map((layers, i) => {
    const parts: FramePart[] = [];
    for (const run of frameRuns[i]) {
      const slice = layers.slice(run.start, run.end);
      if (run.lasting && runFrames.get(run.key)! >= heldFromFrames) {
        let held = heldOf.get(run.key);
        if (held === undefined) heldOf.set(run.key, (held = nextHeld++));
        parts.push({ layers: slice, held });
      } else if (parts.length > 0 && parts[parts.length - 1].held === undefined) {
        parts[parts.length - 1].layers.push(...slice);
      } else {
        parts.push({ layers: slice });
      }
    }
    return { key: coded[i].join(","), parts };
  });
}
