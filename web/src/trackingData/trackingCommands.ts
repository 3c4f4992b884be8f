// The tracking commands, with every answer checked before it enters the model.
import { Channel, invoke } from "../base/bridge";
import type { NormBox, TrackingSample } from "./trackingModel";

export type DetectArgs = { video: string; timeSec: number; click: { x: number; y: number } };
export type TrackArgs = {
  trackId?: string;
  video: string;
  startSec: number;
  endSec?: number;
  lookaheadSec?: number;
  objects: { id: string; box: NormBox }[];
  policy?: unknown;
  strideOverride?: number;
};

export type Detection = {
  method: "person-detected" | "default-box";
  box: NormBox;
  roiSide?: number;
  score?: number;
  frameTimeSec: number;
  ms: number;
  video: {
    width: number;
    height: number;
    fps: number;
    durationSec: number;
    rotated: boolean;
    decodeWidth: number;
  };
};

export type TrackingEvent =
  | {
      event: "started";
      id: string;
      seedTimeSec: number;
      fps: number;
      stride: number;
      decodeWidth: number;
      decodeHeight: number;
      rotated: boolean;
      objects: number;
    }
  | { event: "samples"; id: string; samples: { objectId: string; sample: TrackingSample }[] }
  | {
      event: "ended";
      id: string;
      objectId: string;
      timeSec: number;
      reason: string;
      diag?: Record<string, unknown>;
    }
  | { event: "throttled"; id: string; trackedToSec: number }
  | { event: "resumed"; id: string }
  | { event: "done"; id: string; reason: string; trackedToSec: number | null }
  | { event: "error"; id: string | null; code: string; message: string };

type Json = Record<string, unknown>;

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const name = (v: unknown): v is string => typeof v === "string" && v !== "";
const object = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);

const END_REASONS = [
  "confidence",
  "cut",
  "transition",
  "size",
  "aspect",
  "duplicate",
  "edge",
  "no-result",
  "appearance",
  "identity",
  "clip-end",
  "tracker-stopped",
];
const DONE_REASONS = [
  "all-ended",
  "end-of-video",
  "end-of-range",
  "cancelled",
  "error",
  "crashed",
  "killed",
];

export function checkDetection(answer: unknown): Detection | null {
  if (!object(answer) || !object(answer.box) || !object(answer.video)) return null;
  const { box, video } = answer;
  if (![box.x, box.y, box.w, box.h].every(finite)) return null;
  if (answer.method !== "person-detected" && answer.method !== "default-box") return null;
  if (!finite(answer.frameTimeSec)) return null;
  if (![video.width, video.height, video.fps, video.durationSec, video.decodeWidth].every(finite))
    return null;
  if (typeof video.rotated !== "boolean") return null;
  return {
    method: answer.method,
    box: { x: box.x as number, y: box.y as number, w: box.w as number, h: box.h as number },
    ...(finite(answer.roiSide) ? { roiSide: answer.roiSide } : {}),
    ...(finite(answer.score) ? { score: answer.score } : {}),
    frameTimeSec: answer.frameTimeSec,
    ms: finite(answer.ms) ? answer.ms : 0,
    video: {
      width: video.width as number,
      height: video.height as number,
      fps: video.fps as number,
      durationSec: video.durationSec as number,
      rotated: video.rotated,
      decodeWidth: video.decodeWidth as number,
    },
  };
}

export function checkTrackingEvent(m: unknown): TrackingEvent | null {
  if (!object(m)) return null;
  switch (m.event) {
    case "started": {
      const numbers = [m.seedTimeSec, m.fps, m.stride, m.decodeWidth, m.decodeHeight, m.objects];
      if (!name(m.id) || !numbers.every(finite) || typeof m.rotated !== "boolean") return null;
      return {
        event: "started",
        id: m.id,
        seedTimeSec: m.seedTimeSec as number,
        fps: m.fps as number,
        stride: m.stride as number,
        decodeWidth: m.decodeWidth as number,
        decodeHeight: m.decodeHeight as number,
        rotated: m.rotated,
        objects: m.objects as number,
      };
    }
    case "samples": {
      if (!name(m.id) || !Array.isArray(m.samples)) return null;
      const samples = m.samples.flatMap((s: unknown) =>
        object(s) && name(s.o) && [s.t, s.x, s.y, s.w, s.h, s.c].every(finite)
          ? [
              {
                objectId: s.o,
                sample: {
                  t: s.t as number,
                  x: s.x as number,
                  y: s.y as number,
                  w: s.w as number,
                  h: s.h as number,
                  confidence: s.c as number,
                },
              },
            ]
          : [],
      );
      return { event: "samples", id: m.id, samples };
    }
    case "ended":
      if (!name(m.id) || !name(m.object) || !finite(m.timeSec)) return null;
      return {
        event: "ended",
        id: m.id,
        objectId: m.object,
        timeSec: m.timeSec,
        reason:
          typeof m.reason === "string" && END_REASONS.includes(m.reason) ? m.reason : "no-result",
        ...(object(m.diag) ? { diag: m.diag } : {}),
      };
    case "throttled":
      return name(m.id) && finite(m.trackedToSec)
        ? { event: "throttled", id: m.id, trackedToSec: m.trackedToSec }
        : null;
    case "resumed":
      return name(m.id) ? { event: "resumed", id: m.id } : null;
    case "done":
      if (!name(m.id) || typeof m.reason !== "string") return null;
      return {
        event: "done",
        id: m.id,
        reason: DONE_REASONS.includes(m.reason) ? m.reason : "error",
        trackedToSec: finite(m.trackedToSec) ? m.trackedToSec : null,
      };
    case "error":
      if (!name(m.code) || typeof m.message !== "string") return null;
      return { event: "error", id: name(m.id) ? m.id : null, code: m.code, message: m.message };
    default:
      return null;
  }
}

export const trackingCommands = {
  trackingWarmup: () => invoke<void>("tracking_warmup"),
  trackingDetect: async (request: DetectArgs): Promise<Detection> => {
    const checked = checkDetection(await invoke<unknown>("tracking_detect", { request }));
    if (!checked) throw "The tracker returned an unreadable detection.";
    return checked;
  },
  trackingStart: (request: TrackArgs, onEvent: (event: TrackingEvent) => void) => {
    const channel = new Channel<unknown>((message) => {
      const event = checkTrackingEvent(message);
      if (event) onEvent(event);
    });
    return invoke<string>("tracking_start", { request, onEvent: channel });
  },
  trackingPlayhead: (timeSec: number) => invoke<void>("tracking_playhead", { timeSec }),
  trackingCancel: (trackId: string) => invoke<string>("tracking_cancel", { trackId }),
  trackingShutdown: () => invoke<void>("tracking_shutdown"),
  trackingCancelDetect: () => invoke<void>("tracking_cancel_detect"),
};
