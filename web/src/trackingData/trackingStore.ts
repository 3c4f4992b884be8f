import { create } from "zustand";
import { trackingCommands, type TrackingEvent } from "./trackingCommands";
import {
  appendSamples,
  commitTracking,
  createTrackedObject,
  DEFAULT_LOOKAHEAD_SEC,
  DEFAULT_TRACKING_COLOR,
  endTrackedObject,
  feetOffsetsFromClick,
  isObjectActive,
  isValidNormBox,
  type CommittedTracking,
  type NormBox,
  seedSizeScale,
  TRACKING_OBJECT_LIMIT,
  type TrackedObject,
  trackerSeedBox,
  type TrackingVideo,
  trackingSeedBox,
  withAthlete,
  withVisual,
} from "./trackingModel";

export { frameDuration } from "./trackingModel";

export type TrackingPhase = "idle" | "selecting" | "tracking" | "stopped";
export type ObjectColors = { color: string; secondaryColor: string | null };

type TrackingData = {
  phase: TrackingPhase;
  sourcePath: string | null;
  objects: TrackedObject[];
  trackId: string | null;
  startSec: number | null;
  trackedToSec: number | null;
  throttled: boolean;
  doneReason: string | null;
  lastError: string | null;
  video: TrackingVideo | null;
  newObjectColors: ObjectColors;
  activeObjectId: string | null;
  detecting: number;
  endAdjust: { frameSec: number } | null;
  committed: CommittedTracking | null;
  panelPosition: { fx: number; fy: number } | null;
  panelHintAnswered: boolean;
  boxHintStartedAt: number | null;
  sessionToken: number;
};

type TrackingActions = {
  beginSession: (sourcePath: string, options?: { newObjectColors?: ObjectColors }) => Promise<void>;
  addObjectFromClick: (args: {
    timeSec: number;
    click: { x: number; y: number };
    athleteId?: string;
    kind?: string;
    colors?: ObjectColors;
  }) => Promise<TrackedObject>;
  setSeedBox: (id: string, box: NormBox) => void;
  setObjectAthlete: (id: string, athleteId: string | null) => void;
  setObjectColors: (id: string, color: string, secondaryColor?: string | null) => void;
  removeObject: (id: string) => void;
  setActiveObject: (id: string) => void;
  clearObjects: () => void;
  startTracking: (options?: {
    endSec?: number;
    lookaheadSec?: number;
    policy?: unknown;
  }) => Promise<void>;
  reportPlayhead: (t: number) => void;
  handleEvent: (event: TrackingEvent) => void;
  cancelTracking: () => Promise<void>;
  reset: () => Promise<void>;
  beginEndAdjust: (t: number) => void;
  setEndFrame: (t: number) => void;
  resumeFromEndAdjust: () => void;
  commitSegment: () => Promise<CommittedTracking>;
  setPanelPosition: (p: { fx: number; fy: number } | null) => void;
  answerPanelHint: () => void;
  startBoxHint: () => void;
  discardCommitted: () => void;
};

const PLAYHEAD_INTERVAL_MS = 250;
const DETECTION_TIMEOUT_MS = 20000;

const initial = (): TrackingData => ({
  phase: "idle",
  sourcePath: null,
  objects: [],
  trackId: null,
  startSec: null,
  trackedToSec: null,
  throttled: false,
  doneReason: null,
  lastError: null,
  video: null,
  newObjectColors: { color: DEFAULT_TRACKING_COLOR, secondaryColor: null },
  activeObjectId: null,
  detecting: 0,
  endAdjust: null,
  committed: null,
  panelPosition: null,
  panelHintAnswered: false,
  boxHintStartedAt: null,
  sessionToken: 0,
});

// The playhead reaches the tracker at most every 250 ms, always with the latest value.
const playhead = {
  lastSentAt: -Infinity,
  pending: null as number | null,
  timer: null as ReturnType<typeof setTimeout> | null,
};
function clearPlayheadSender() {
  if (playhead.timer !== null) clearTimeout(playhead.timer);
  playhead.timer = null;
  playhead.pending = null;
  playhead.lastSentAt = -Infinity;
}

const uuid = () => crypto.randomUUID();
const limitText = () => `At most ${TRACKING_OBJECT_LIMIT} objects can be tracked at once.`;
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

function withTimeout<T>(promise: Promise<T>, ms: number, onTimeout: () => void): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      onTimeout();
      reject("Player detection is taking too long.");
    }, ms);
    promise.then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      (e) => {
        clearTimeout(timer);
        reject(e);
      },
    );
  });
}

export const useTrackingStore = create<TrackingData & TrackingActions>((set, get) => ({
  ...initial(),

  beginSession: async (sourcePath, options = {}) => {
    if (get().phase !== "idle") await get().reset();
    set({
      ...initial(),
      phase: "selecting",
      sourcePath,
      sessionToken: get().sessionToken + 1,
      newObjectColors: options.newObjectColors
        ? { ...options.newObjectColors }
        : initial().newObjectColors,
    });
    trackingCommands.trackingWarmup().catch(() => {});
  },

  addObjectFromClick: async ({ timeSec, click, athleteId, kind, colors }) => {
    const start = get();
    if (start.phase !== "selecting" || !start.sourcePath)
      throw "Tracking is not in the selection step.";
    if (start.objects.length >= TRACKING_OBJECT_LIMIT) throw limitText();
    if (start.detecting > 0) throw "A detection is already in progress.";
    const token = start.sessionToken;
    set({ detecting: start.detecting + 1 });
    let detection;
    try {
      detection = await withTimeout(
        trackingCommands.trackingDetect({ video: start.sourcePath, timeSec, click }),
        DETECTION_TIMEOUT_MS,
        () => void trackingCommands.trackingShutdown().catch(() => {}),
      );
    } finally {
      if (get().sessionToken === token) set({ detecting: Math.max(0, get().detecting - 1) });
    }
    const now = get();
    if (now.sessionToken !== token || now.phase !== "selecting") {
      throw "Tracking was closed before the selection finished.";
    }
    if (now.objects.length >= TRACKING_OBJECT_LIMIT) throw limitText();
    if (now.objects.some((o) => Math.abs(o.seed.timeSec - detection.frameTimeSec) > 0.001)) {
      throw "All tracked objects must be selected on the same frame.";
    }
    const seed = {
      timeSec: detection.frameTimeSec,
      box: detection.box,
      method: detection.method,
      ...(detection.method === "person-detected" ? { trackBox: { ...detection.box } } : {}),
    };
    const made = createTrackedObject({
      id: `trk-${uuid()}`,
      kind,
      athleteId,
      visual: (() => {
        const c = colors ?? now.newObjectColors;
        return c.secondaryColor
          ? { color: c.color, secondaryColor: c.secondaryColor }
          : { color: c.color };
      })(),
      seed,
      ...feetOffsetsFromClick(trackerSeedBox(seed), click),
    });
    if (!made.ok) throw made.error;
    const { width, height, fps, durationSec, rotated } = detection.video;
    set({
      objects: [...now.objects, made.value],
      activeObjectId: made.value.id,
      video: { width, height, fps, durationSec, rotated },
    });
    return made.value;
  },

  setSeedBox: (id, box) => {
    if (get().phase !== "selecting") return;
    if (!isValidNormBox(box)) throw "Selection box must use normalized (0..1) coordinates.";
    set({
      objects: get().objects.map((o) =>
        o.id === id ? { ...o, seed: { ...o.seed, box: { ...box }, method: "manual" } } : o,
      ),
    });
  },
  setObjectAthlete: (id, athleteId) =>
    set({ objects: get().objects.map((o) => (o.id === id ? withAthlete(o, athleteId) : o)) }),
  setObjectColors: (id, color, secondaryColor = null) => {
    if (get().phase === "idle") return;
    let changed = false;
    const objects = get().objects.map((o) => {
      if (o.id !== id) return o;
      const next = withVisual(o, color, secondaryColor);
      changed = next !== o;
      return next;
    });
    if (changed) set({ objects });
  },
  removeObject: (id) => {
    if (get().phase !== "selecting") return;
    const objects = get().objects.filter((o) => o.id !== id);
    const active =
      get().activeObjectId === id ? (objects.at(-1)?.id ?? null) : get().activeObjectId;
    set({ objects, activeObjectId: active });
  },
  setActiveObject: (id) => {
    const s = get();
    if (s.phase === "selecting" && s.activeObjectId !== id && s.objects.some((o) => o.id === id)) {
      set({ activeObjectId: id });
    }
  },
  clearObjects: () => {
    if (get().phase === "selecting") set({ objects: [], activeObjectId: null });
  },

  startTracking: async (options = {}) => {
    const s = get();
    if (s.phase !== "selecting" || !s.sourcePath) throw "Tracking is not in the selection step.";
    if (s.objects.length === 0) throw "Select at least one player or object first.";
    const startSec = s.objects[0].seed.timeSec;
    const trackId = `track-${uuid()}`;
    set({
      phase: "tracking",
      trackId,
      startSec,
      trackedToSec: startSec,
      throttled: false,
      doneReason: null,
      lastError: null,
      endAdjust: null,
    });
    try {
      await trackingCommands.trackingStart(
        {
          trackId,
          video: s.sourcePath,
          startSec,
          ...(options.endSec !== undefined ? { endSec: options.endSec } : {}),
          lookaheadSec: options.lookaheadSec ?? DEFAULT_LOOKAHEAD_SEC,
          objects: s.objects.map((o) => ({ id: o.id, box: trackingSeedBox(o.seed) })),
          ...(options.policy !== undefined ? { policy: options.policy } : {}),
        },
        (event) => get().handleEvent(event),
      );
    } catch (error) {
      if (get().trackId === trackId)
        set({ phase: "selecting", trackId: null, lastError: errorText(error) });
      throw error;
    }
  },

  reportPlayhead: (t) => {
    if (get().phase !== "tracking" || !Number.isFinite(t)) return;
    const now = Date.now();
    if (now - playhead.lastSentAt >= PLAYHEAD_INTERVAL_MS) {
      playhead.lastSentAt = now;
      trackingCommands.trackingPlayhead(t).catch(() => {});
      return;
    }
    playhead.pending = t;
    if (playhead.timer !== null) return;
    playhead.timer = setTimeout(
      () => {
        playhead.timer = null;
        const pending = playhead.pending;
        playhead.pending = null;
        if (pending === null || get().phase !== "tracking") return;
        playhead.lastSentAt = Date.now();
        trackingCommands.trackingPlayhead(pending).catch(() => {});
      },
      PLAYHEAD_INTERVAL_MS - (now - playhead.lastSentAt),
    );
  },

  handleEvent: (event) => {
    if (event.event === "error" && event.id === null) return set({ lastError: event.message });
    const s = get();
    if (s.phase !== "tracking" || !s.trackId || event.id !== s.trackId) return;
    switch (event.event) {
      case "samples": {
        let trackedTo = s.trackedToSec ?? -Infinity;
        const byObject = new Map<string, typeof event.samples>();
        for (const entry of event.samples) {
          byObject.set(entry.objectId, [...(byObject.get(entry.objectId) ?? []), entry]);
        }
        const objects = s.objects.map((o) => {
          const mine = byObject.get(o.id);
          if (!mine || !isObjectActive(o)) return o;
          trackedTo = Math.max(trackedTo, ...mine.map((m) => m.sample.t));
          return appendSamples(
            o,
            mine.map((m) => m.sample),
          );
        });
        return set({ objects, ...(Number.isFinite(trackedTo) ? { trackedToSec: trackedTo } : {}) });
      }
      case "ended": {
        const object = s.objects.find((o) => o.id === event.objectId);
        set({
          objects: s.objects.map((o) =>
            o.id === event.objectId ? endTrackedObject(o, event.timeSec, event.reason) : o,
          ),
        });
        if (event.reason !== "clip-end") {
          const selection = object && {
            method: object.seed.method,
            userBoxH: object.seed.box.h,
            userBoxW: object.seed.box.w,
            trackerSeedH: trackingSeedBox(object.seed).h,
            trackerSeedW: trackingSeedBox(object.seed).w,
            sizeScale: seedSizeScale(object.seed),
          };
          console.info("[tracking] object ended", {
            object: event.objectId,
            timeSec: event.timeSec,
            reason: event.reason,
            diag: { ...(event.diag ?? {}), ...(selection ? { selection } : {}) },
          });
        }
        return;
      }
      case "throttled":
        return set({ throttled: true, trackedToSec: event.trackedToSec });
      case "resumed":
        return set({ throttled: false });
      case "error":
        return set({ lastError: event.message });
      case "done": {
        const stopped = ["crashed", "killed", "error"].includes(event.reason);
        const at = event.trackedToSec ?? s.trackedToSec ?? s.startSec ?? 0;
        const objects = stopped
          ? s.objects.map((o) =>
              isObjectActive(o) ? endTrackedObject(o, at, "tracker-stopped") : o,
            )
          : s.objects;
        clearPlayheadSender();
        return set({ objects, phase: "stopped", throttled: false, doneReason: event.reason });
      }
      default:
        return;
    }
  },

  cancelTracking: async () => {
    const { phase, trackId } = get();
    if (phase !== "tracking" || !trackId) return;
    clearPlayheadSender();
    try {
      await trackingCommands.trackingCancel(trackId);
    } catch {
      // The run is stopped here either way.
    }
    if (get().trackId === trackId && get().phase === "tracking") {
      set({ phase: "stopped", throttled: false, doneReason: "cancelled" });
    }
  },

  reset: async () => {
    const { phase, trackId, detecting, sessionToken } = get();
    clearPlayheadSender();
    set({ ...initial(), sessionToken: sessionToken + 1 });
    if (phase === "idle" && !trackId && detecting === 0) return;
    await trackingCommands.trackingCancelDetect().catch(() => {});
    await trackingCommands.trackingShutdown().catch(() => {});
  },

  beginEndAdjust: (t) => {
    if (isTrackingActive() && Number.isFinite(t)) set({ endAdjust: { frameSec: t } });
  },
  setEndFrame: (t) => {
    const adjust = get().endAdjust;
    if (adjust && Number.isFinite(t) && t !== adjust.frameSec) set({ endAdjust: { frameSec: t } });
  },
  resumeFromEndAdjust: () => set({ endAdjust: null }),

  commitSegment: async () => {
    const s = get();
    if (!isTrackingActive() || !s.endAdjust || s.startSec === null || !s.sourcePath || !s.video) {
      throw "There is no tracking segment to end.";
    }
    const committed = commitTracking({
      sourcePath: s.sourcePath,
      startSec: s.startSec,
      endSec: s.endAdjust.frameSec,
      objects: s.objects,
      visual: {
        style: "segmented-rings-v3",
        color: s.newObjectColors.color,
        ...(s.newObjectColors.secondaryColor
          ? { secondaryColor: s.newObjectColors.secondaryColor }
          : {}),
      },
      video: s.video,
    });
    if (!committed.ok) throw committed.error;
    clearPlayheadSender();
    set({ ...initial(), committed: committed.value, sessionToken: s.sessionToken });
    await trackingCommands.trackingShutdown().catch(() => {});
    return committed.value;
  },

  setPanelPosition: (p) => {
    if (get().phase === "idle") return;
    if (p === null) return set({ panelPosition: null });
    if (!Number.isFinite(p.fx) || !Number.isFinite(p.fy)) return;
    set({
      panelPosition: { fx: Math.min(1, Math.max(0, p.fx)), fy: Math.min(1, Math.max(0, p.fy)) },
    });
  },
  answerPanelHint: () => set({ panelHintAnswered: true }),
  startBoxHint: () => {
    if (get().boxHintStartedAt === null) set({ boxHintStartedAt: Date.now() });
  },
  discardCommitted: () => set({ committed: null }),
}));

export function isTrackingActive(): boolean {
  const { phase } = useTrackingStore.getState();
  return phase === "tracking" || phase === "stopped";
}

export function hasTrackingOverlay(): boolean {
  return isTrackingActive() || useTrackingStore.getState().committed !== null;
}
