// The web UI's model of a tracking run: the players followed, their smoothed positions,
// and the run kept for the clip save. Pure functions; the overlay and the rasteriser
// ask `lookupTrackedObject` where a player is, so screen and clip agree.
import {
  gaussianMean,
  gaussianWithin,
  lastAtOrBefore,
  localLinearFit,
  runningMedian,
} from "./trackingSeries";

export type NormBox = { x: number; y: number; w: number; h: number };
export type SeedMethod = "person-detected" | "default-box" | "manual";
export type TrackingSample = NormBox & { t: number; confidence: number };
export type TrackingVisual = { color: string; secondaryColor?: string };

export type TrackedObject = {
  id: string;
  kind: string;
  athleteId?: string;
  visual?: TrackingVisual;
  seed: { timeSec: number; box: NormBox; method: SeedMethod; trackBox?: NormBox };
  feetRatio: number;
  feetDx?: number;
  samples: TrackingSample[];
  endedAt?: { timeSec: number; reason: string };
};

export type TrackingVideo = {
  width: number;
  height: number;
  fps: number;
  durationSec: number;
  rotated: boolean;
};

export type CommittedTracking = {
  version: 1;
  sourcePath: string;
  startSec: number;
  endSec: number;
  objects: TrackedObject[];
  visual: { style: "segmented-rings-v3"; color: string; secondaryColor?: string };
  video: TrackingVideo;
};

export type TrackingLookup =
  | { status: "before-start" }
  | { status: "pending" }
  | { status: "ended"; reason: string }
  | {
      status: "visible";
      box: NormBox;
      feet: { x: number; y: number };
      confidence: number;
      sizeH: number;
    };

export const TRACKING_OBJECT_LIMIT = 4;
export const DEFAULT_FEET_RATIO = 0.085;
export const DEFAULT_LOOKAHEAD_SEC = 20;
export const DETECTOR_SHIFT = 0.054;
export const DEFAULT_TRACKING_COLOR = "#1a76ff";
const HOLD_SEC = 0.12;

type Result<T> = { ok: true; value: T } | { ok: false; error: string };

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const copyBox = (b: NormBox): NormBox => ({ x: b.x, y: b.y, w: b.w, h: b.h });
const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

export function isValidNormBox(b: NormBox | null | undefined): b is NormBox {
  return (
    !!b &&
    [b.x, b.y, b.w, b.h].every(finite) &&
    b.w > 0 &&
    b.w <= 1.5 &&
    b.h > 0 &&
    b.h <= 1.5 &&
    b.x > -0.5 &&
    b.x < 1.5 &&
    b.y > -0.5 &&
    b.y < 1.5
  );
}

function checkedVisual(visual: TrackingVisual | undefined): TrackingVisual | undefined {
  if (!visual || !nonBlank(visual.color)) return undefined;
  return nonBlank(visual.secondaryColor)
    ? { color: visual.color, secondaryColor: visual.secondaryColor }
    : { color: visual.color };
}

export function createTrackedObject(args: {
  id: string;
  kind?: string;
  athleteId?: string;
  visual?: TrackingVisual;
  seed: TrackedObject["seed"];
  feetRatio?: number;
  feetDx?: number;
}): Result<TrackedObject> {
  if (!isValidNormBox(args.seed.box)) {
    return { ok: false, error: "Tracking seed box must use normalized (0..1) coordinates." };
  }
  if (!finite(args.seed.timeSec) || args.seed.timeSec < 0) {
    return { ok: false, error: "Tracking seed time must be a source-media time in seconds." };
  }
  const object: TrackedObject = {
    id: args.id,
    kind: args.kind ?? "player",
    seed: {
      timeSec: args.seed.timeSec,
      box: copyBox(args.seed.box),
      method: args.seed.method,
      ...(args.seed.trackBox ? { trackBox: copyBox(args.seed.trackBox) } : {}),
    },
    feetRatio: args.feetRatio ?? DEFAULT_FEET_RATIO,
    samples: [],
  };
  if (args.athleteId) object.athleteId = args.athleteId;
  const visual = checkedVisual(args.visual);
  if (visual) object.visual = visual;
  if (args.feetDx) object.feetDx = args.feetDx;
  return { ok: true, value: object };
}

export function appendSamples(object: TrackedObject, samples: TrackingSample[]): TrackedObject {
  const kept: TrackingSample[] = [];
  let last = object.samples.at(-1)?.t ?? -Infinity;
  for (const s of samples) {
    if (!finite(s.t) || !isValidNormBox(s) || s.t <= last) continue;
    if (object.endedAt && s.t >= object.endedAt.timeSec) continue;
    kept.push({ t: s.t, x: s.x, y: s.y, w: s.w, h: s.h, confidence: s.confidence });
    last = s.t;
  }
  return kept.length ? { ...object, samples: [...object.samples, ...kept] } : object;
}

export function endTrackedObject(
  object: TrackedObject,
  timeSec: number,
  reason: string,
): TrackedObject {
  return object.endedAt ? object : { ...object, endedAt: { timeSec, reason } };
}

export const isObjectActive = (object: TrackedObject) => object.endedAt === undefined;

export function withAthlete(
  object: TrackedObject,
  athleteId: string | null | undefined,
): TrackedObject {
  if (athleteId) return { ...object, athleteId };
  const { athleteId: _dropped, ...rest } = object;
  return rest;
}

export function withVisual(
  object: TrackedObject,
  color: string,
  secondaryColor?: string | null,
): TrackedObject {
  const visual = checkedVisual({ color, ...(secondaryColor ? { secondaryColor } : {}) });
  if (!visual) return object;
  if (
    object.visual?.color === visual.color &&
    object.visual?.secondaryColor === visual.secondaryColor
  )
    return object;
  return { ...object, visual };
}

export function objectColors(
  object: TrackedObject,
  defaults?: { color?: string; secondaryColor?: string | null },
) {
  if (object.visual)
    return { color: object.visual.color, secondaryColor: object.visual.secondaryColor ?? null };
  if (defaults?.color)
    return { color: defaults.color, secondaryColor: defaults.secondaryColor ?? null };
  return { color: DEFAULT_TRACKING_COLOR, secondaryColor: null };
}

export function trackingColorsFromDrawing(
  state: { activeColor: string; activeColorMode: "single" | "dual"; activeSecondaryColor: string },
  defaultDrawingColor: string,
) {
  if (state.activeColorMode === "dual") {
    return { color: state.activeColor, secondaryColor: state.activeSecondaryColor };
  }
  const same = state.activeColor.trim().toLowerCase() === defaultDrawingColor.trim().toLowerCase();
  return { color: same ? DEFAULT_TRACKING_COLOR : state.activeColor, secondaryColor: null };
}

export function feetPoint(box: NormBox, ratio = DEFAULT_FEET_RATIO, dx = 0) {
  return { x: box.x + box.w * (0.5 + dx), y: box.y + box.h * (1 + ratio) };
}

export function feetOffsetsFromClick(box: NormBox, click: { x: number; y: number }) {
  return {
    feetRatio: clamp((click.y - (box.y + box.h)) / box.h, -1.5, 1.5),
    feetDx: clamp((click.x - (box.x + box.w / 2)) / box.w, -1.5, 1.5),
  };
}

const shiftedUp = (b: NormBox): NormBox => ({ ...copyBox(b), y: b.y - DETECTOR_SHIFT * b.h });

export function trackerSeedBox(seed: TrackedObject["seed"]): NormBox {
  return seed.method === "person-detected" ? shiftedUp(seed.box) : copyBox(seed.box);
}

function iou(a: NormBox, b: NormBox): number {
  const w = Math.max(0, Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x));
  const h = Math.max(0, Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y));
  const inter = w * h;
  const union = a.w * a.h + b.w * b.h - inter;
  return union > 0 ? inter / union : 0;
}

function seedMatchesDetection(seed: TrackedObject["seed"]): NormBox | null {
  if (!seed.trackBox) return null;
  const detector = shiftedUp(seed.trackBox);
  const cx = seed.box.x + seed.box.w / 2;
  const cy = seed.box.y + seed.box.h / 2;
  const inside =
    cx >= detector.x &&
    cx <= detector.x + detector.w &&
    cy >= detector.y &&
    cy <= detector.y + detector.h;
  return iou(seed.box, detector) >= 0.2 || inside ? detector : null;
}

export function trackingSeedBox(seed: TrackedObject["seed"]): NormBox {
  return seed.trackBox && seedMatchesDetection(seed) ? copyBox(seed.trackBox) : copyBox(seed.box);
}

export function seedSizeScale(seed: TrackedObject["seed"]): number {
  const detector = seedMatchesDetection(seed);
  if (!detector || detector.h <= 0) return 1;
  return clamp(seed.box.h / detector.h, 0.4, 3);
}

export function perspectiveFactor(y: number): number {
  if (!Number.isFinite(y)) return 1;
  const t = clamp((y - 0.55) / 0.4, -1, 1);
  return 1 + (0.07 * t * (3 - t * t)) / 2;
}

export function defaultRingHeight(y: number): number {
  const t = Number.isFinite(y) ? clamp(y, 0, 1) : 0.55;
  return clamp(0.06 + 0.12 * t, 0.06, 0.17);
}

// Caches keyed by the sample list (a new list on every append) and the end time.
const smoothCache = new WeakMap<TrackingSample[], Map<number, TrackingSample[]>>();
const heightCache = new WeakMap<TrackingSample[], Map<number, number[]>>();

function cached<T>(
  cache: WeakMap<TrackingSample[], Map<number, T>>,
  list: TrackingSample[],
  end: number,
  make: () => T,
): T {
  let byEnd = cache.get(list);
  if (!byEnd) cache.set(list, (byEnd = new Map()));
  let value = byEnd.get(end);
  if (value === undefined) byEnd.set(end, (value = make()));
  return value;
}

function liveSamples(object: TrackedObject): TrackingSample[] {
  const end = object.endedAt?.timeSec;
  return end === undefined ? object.samples : object.samples.filter((s) => s.t < end);
}

function ringHeights(object: TrackedObject): { t: number[]; h: number[] } {
  const samples = liveSamples(object);
  const t = samples.map((s) => s.t);
  const h = cached(heightCache, object.samples, object.endedAt?.timeSec ?? Infinity, () =>
    gaussianMean({ t, v: runningMedian({ t, v: samples.map((s) => s.h) }, 1) }, 0.75),
  );
  return { t, h };
}

function ringHeightAt(object: TrackedObject, time: number): number {
  const { t, h } = ringHeights(object);
  if (t.length === 0) return trackingSeedBox(object.seed).h;
  if (time <= t[0]) return h[0];
  if (time >= t[t.length - 1]) return h[h.length - 1];
  const i = lastAtOrBefore(t, time);
  const f = (time - t[i]) / (t[i + 1] - t[i]);
  return h[i] + (h[i + 1] - h[i]) * f;
}

export function ringSizeH(
  object: TrackedObject,
  time: number,
  feetY: number,
  height?: number,
): number {
  if (object.seed.method === "default-box")
    return defaultRingHeight(feetY) * perspectiveFactor(feetY);
  const base = height ?? ringHeightAt(object, time) * seedSizeScale(object.seed);
  return base * perspectiveFactor(feetY);
}

export function smoothTrack(samples: TrackingSample[]): TrackingSample[] {
  if (samples.length < 3) return samples.map((s) => ({ ...s }));
  const t = samples.map((s) => s.t);
  const width = gaussianWithin({ t, v: samples.map((s) => s.w) }, 0.06, 0.15);
  const cx = samples.map((s) => s.x + s.w / 2);
  const steady = localLinearFit({ t, v: cx }, 0.25);
  const responsive = localLinearFit({ t, v: cx }, 0.06);
  const bottom = gaussianMean(
    { t, v: runningMedian({ t, v: samples.map((s) => s.y + s.h) }, 0.25) },
    0.12,
  );
  const height = gaussianMean(
    { t, v: runningMedian({ t, v: samples.map((s) => s.h) }, 0.5) },
    0.12,
  );
  const eased = samples.map((_, i) => {
    const k = clamp(
      (Math.abs(responsive[i] - steady[i]) / Math.max(height[i], 1e-6) - 0.04) / (0.1 - 0.04),
      0,
      1,
    );
    return k * k * (3 - 2 * k);
  });
  const follow = gaussianMean({ t, v: eased }, 0.1).map((w) => clamp(w, 0, 1));
  return samples.map((s, i) => {
    const centre = steady[i] + follow[i] * (responsive[i] - steady[i]);
    return {
      t: s.t,
      x: centre - width[i] / 2,
      y: bottom[i] - height[i],
      w: width[i],
      h: height[i],
      confidence: s.confidence,
    };
  });
}

export function lookupTrackedObject(object: TrackedObject, time: number): TrackingLookup {
  if (object.endedAt && time >= object.endedAt.timeSec)
    return { status: "ended", reason: object.endedAt.reason };
  const series = cached(smoothCache, object.samples, object.endedAt?.timeSec ?? Infinity, () =>
    smoothTrack(liveSamples(object)),
  );
  if (series.length === 0 || time < series[0].t - 1e-6) return { status: "before-start" };
  const last = series[series.length - 1];
  let sample: TrackingSample;
  if (time > last.t) {
    const limit = object.endedAt ? object.endedAt.timeSec : last.t + HOLD_SEC;
    if (time > limit) return { status: "pending" };
    sample = last;
  } else {
    const i = Math.max(
      0,
      lastAtOrBefore(
        series.map((s) => s.t),
        time,
      ),
    );
    const a = series[i];
    const b = series[Math.min(i + 1, series.length - 1)];
    if (a.t === b.t || time === a.t) {
      sample = a;
    } else {
      const f = (time - a.t) / (b.t - a.t);
      const mix = (p: number, q: number) => p + (q - p) * f;
      sample = {
        t: time,
        x: mix(a.x, b.x),
        y: mix(a.y, b.y),
        w: mix(a.w, b.w),
        h: mix(a.h, b.h),
        confidence: Math.min(a.confidence, b.confidence),
      };
    }
  }
  const box = { x: sample.x, y: sample.y, w: sample.w, h: sample.h };
  const feet = feetPoint(box, object.feetRatio, object.feetDx ?? 0);
  return {
    status: "visible",
    box,
    feet,
    confidence: sample.confidence,
    sizeH: ringSizeH(object, sample.t, feet.y),
  };
}

export const frameDuration = (fps: number | null | undefined) =>
  typeof fps === "number" && Number.isFinite(fps) && fps > 0 ? 1 / fps : 1 / 25;

export function commitTracking(args: {
  sourcePath: string;
  startSec: number;
  endSec: number;
  objects: TrackedObject[];
  visual: CommittedTracking["visual"];
  video: TrackingVideo;
}): Result<CommittedTracking> {
  const { startSec, endSec } = args;
  if (!finite(startSec) || !finite(endSec) || endSec <= startSec) {
    return { ok: false, error: "Tracking must end after it starts." };
  }
  const halfFrame = frameDuration(args.video.fps) / 2;
  const objects = args.objects.map((o) => ({
    ...o,
    seed: { ...o.seed, box: copyBox(o.seed.box) },
    samples: o.samples.filter((s) => s.t <= endSec + 1e-6),
    endedAt:
      o.endedAt && o.endedAt.timeSec <= endSec
        ? o.endedAt
        : { timeSec: endSec + halfFrame, reason: "clip-end" },
  }));
  return {
    ok: true,
    value: {
      version: 1,
      sourcePath: args.sourcePath,
      startSec,
      endSec,
      objects,
      visual: { ...args.visual },
      video: { ...args.video },
    },
  };
}

export function trackingOverlapWithClip(
  run: CommittedTracking,
  path: string,
  clipStart: number,
  clipEnd: number,
) {
  if (path !== run.sourcePath) return null;
  const start = Math.max(run.startSec, clipStart);
  const end = Math.min(run.endSec, clipEnd);
  return end - start > 0.001 ? { start, end } : null;
}

const END_FRAME_STEPS: [number, number][] = [
  [5000, 2],
  [3000, 1],
  [2000, 0.5],
  [1000, 0.2],
  [0, 0.1],
];

/** The step of the held END-frame nudge after `heldMs`. */
export const endFrameStep = (heldMs: number) =>
  END_FRAME_STEPS.find(([since]) => heldMs >= since)![1];

export const stepEndTime = (value: number, step: number, low: number, high: number) =>
  Math.min(Math.max(value + step, low), Math.max(low, high));
