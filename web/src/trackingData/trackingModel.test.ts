import { describe, expect, it } from "vitest";
import { checkDetection, checkTrackingEvent } from "./trackingCommands";
import {
  appendSamples,
  commitTracking,
  createTrackedObject,
  defaultRingHeight,
  endTrackedObject,
  endFrameStep,
  feetOffsetsFromClick,
  lookupTrackedObject,
  perspectiveFactor,
  seedSizeScale,
  smoothTrack,
  stepEndTime,
  trackingColorsFromDrawing,
  trackingOverlapWithClip,
  trackingSeedBox,
  type TrackedObject,
  type TrackingSample,
} from "./trackingModel";

const box = { x: 0.4, y: 0.4, w: 0.05, h: 0.2 };
const sample = (t: number, x = 0.4): TrackingSample => ({
  t,
  x,
  y: 0.4,
  w: 0.05,
  h: 0.2,
  confidence: 0.9,
});

function object(samples: number[], seed: Partial<TrackedObject["seed"]> = {}): TrackedObject {
  const made = createTrackedObject({
    id: "trk-1",
    seed: { timeSec: samples[0] ?? 0, box, method: "manual", ...seed },
  });
  if (!made.ok) throw new Error(made.error);
  return appendSamples(
    made.value,
    samples.map((t) => sample(t)),
  );
}

const video = { width: 1920, height: 1080, fps: 25, durationSec: 60, rotated: false };

describe("tracked objects", () => {
  it("refuses seeds outside the frame or in negative time", () => {
    const seed = { timeSec: 1, box, method: "manual" as const };
    expect(
      createTrackedObject({ id: "a", seed: { ...seed, box: { ...box, w: 0 } } }),
    ).toMatchObject({
      error: "Tracking seed box must use normalized (0..1) coordinates.",
    });
    expect(createTrackedObject({ id: "a", seed: { ...seed, timeSec: -1 } })).toMatchObject({
      error: "Tracking seed time must be a source-media time in seconds.",
    });
  });

  it("appends only later, valid samples, and none after the end", () => {
    const o = object([1, 2]);
    expect(appendSamples(o, [sample(2), { ...sample(3), w: 0 }])).toBe(o);
    const ended = endTrackedObject(o, 2.5, "cut");
    expect(appendSamples(ended, [sample(2.5), sample(2.4)]).samples.map((s) => s.t)).toEqual([
      1, 2, 2.4,
    ]);
  });

  it.each([
    [10.1, "visible"],
    [10.2, "pending"],
    [10 - 2e-6, "before-start"],
  ])("a live object sampled at 10 and 10.04 is %s at %s", (t, status) =>
    expect(lookupTrackedObject(object([10, 10.04]), t).status).toBe(
      status === "visible" ? "visible" : status,
    ),
  );

  it("an ended object keeps its last place up to its end", () => {
    const o = endTrackedObject(object([11, 11.25, 11.5]), 12, "cut");
    expect(lookupTrackedObject(o, 12)).toEqual({ status: "ended", reason: "cut" });
    expect(lookupTrackedObject(o, 11.9).status).toBe("visible");
  });

  it("smoothing keeps a steady course through a single jump", () => {
    const samples = Array.from({ length: 40 }, (_, i) =>
      sample(i * 0.04, 0.4 + (i === 20 ? 0.004 : 0)),
    );
    const smoothed = smoothTrack(samples);
    expect(smoothed).toHaveLength(40);
    expect(Math.abs(smoothed[20].x - 0.4)).toBeLessThan(0.002);
    expect(smoothTrack(samples.slice(0, 2))).toEqual(samples.slice(0, 2));
  });

  it("feet offsets from a click far below are clamped", () =>
    expect(feetOffsetsFromClick(box, { x: 0.425, y: 0.6 + 3 * 0.2 }).feetRatio).toBe(1.5));

  it.each([
    [0.55, 0.126, 1],
    [1, 0.17, 1.07],
  ])("at feet y %s the default ring height is %s and the factor %s", (y, height, factor) => {
    expect(defaultRingHeight(y)).toBeCloseTo(height);
    expect(perspectiveFactor(y)).toBeCloseTo(factor);
  });

  it("an edited seed far from the detection is its own box", () => {
    const seed = {
      timeSec: 0,
      box: { x: 0.8, y: 0.1, w: 0.05, h: 0.1 },
      method: "person-detected" as const,
      trackBox: { x: 0.1, y: 0.5, w: 0.05, h: 0.2 },
    };
    expect(trackingSeedBox(seed)).toEqual(seed.box);
    expect(seedSizeScale(seed)).toBe(1);
    const near = { ...seed, box: { x: 0.1, y: 0.49, w: 0.05, h: 0.3 } };
    expect(trackingSeedBox(near)).toEqual(near.trackBox);
    expect(seedSizeScale(near)).toBeCloseTo(1.5);
  });

  it("takes the drawing's colours unless they are the drawing default", () => {
    expect(
      trackingColorsFromDrawing(
        { activeColor: "#FFFFFF ", activeColorMode: "single", activeSecondaryColor: "#000" },
        "#ffffff",
      ),
    ).toEqual({
      color: "#1a76ff",
      secondaryColor: null,
    });
    expect(
      trackingColorsFromDrawing(
        { activeColor: "#ff0000", activeColorMode: "dual", activeSecondaryColor: "#00ff00" },
        "#ffffff",
      ),
    ).toEqual({
      color: "#ff0000",
      secondaryColor: "#00ff00",
    });
  });
});

describe("committed tracking", () => {
  it("cuts objects at the end and ends them half a frame later", () => {
    const committed = commitTracking({
      sourcePath: "/m.mp4",
      startSec: 10,
      endSec: 11,
      objects: [object([10, 10.5, 11, 11.5])],
      visual: { style: "segmented-rings-v3", color: "#1a76ff" },
      video,
    });
    if (!committed.ok) throw new Error(committed.error);
    expect(committed.value.objects[0].samples.map((s) => s.t)).toEqual([10, 10.5, 11]);
    expect(committed.value.objects[0].endedAt).toEqual({ timeSec: 11.02, reason: "clip-end" });
    expect(
      trackingOverlapWithClip(
        { ...committed.value, startSec: 10, endSec: 20 },
        "/m.mp4",
        19.9995,
        30,
      ),
    ).toBeNull();
    expect(
      commitTracking({
        sourcePath: "",
        startSec: 5,
        endSec: 5,
        objects: [],
        visual: committed.value.visual,
        video,
      }),
    ).toEqual({
      ok: false,
      error: "Tracking must end after it starts.",
    });
  });

  it("steps the end frame faster the longer it is held", () => {
    expect([0, 999, 1000, 2500, 3000, 6000].map(endFrameStep)).toEqual([0.1, 0.1, 0.2, 0.5, 1, 2]);
    expect(stepEndTime(5, 1, 2, 1)).toBe(2);
  });
});

describe("tracking answers", () => {
  const detection = {
    method: "person-detected",
    box,
    frameTimeSec: 3,
    ms: "x",
    id: "d1",
    video: {
      width: 1920,
      height: 1080,
      fps: 25,
      durationSec: 60,
      rotated: false,
      decodeWidth: 960,
    },
  };
  it("keeps checked detections only", () => {
    expect(checkDetection(detection)).toMatchObject({ method: "person-detected", ms: 0 });
    expect(checkDetection(detection)).not.toHaveProperty("id");
    expect(checkDetection({ ...detection, method: "guess" })).toBeNull();
    expect(checkDetection({ ...detection, video: undefined })).toBeNull();
  });

  it.each([
    [
      { event: "done", id: "t", reason: "weird", trackedToSec: "x" },
      { event: "done", id: "t", reason: "error", trackedToSec: null },
    ],
    [
      { event: "ended", id: "t", object: "o", timeSec: 2, reason: "odd" },
      { event: "ended", id: "t", objectId: "o", timeSec: 2, reason: "no-result" },
    ],
    [{ event: "ready" }, null],
    [{ event: "warm" }, null],
    [
      { event: "error", id: 5, code: "bad-request", message: "No." },
      { event: "error", id: null, code: "bad-request", message: "No." },
    ],
    [
      {
        event: "samples",
        id: "t",
        samples: [
          { o: "a", t: 1, x: 0, y: 0, w: 0.1, h: 0.2, c: 0.5 },
          { o: "", t: 1 },
        ],
      },
      {
        event: "samples",
        id: "t",
        samples: [{ objectId: "a", sample: { t: 1, x: 0, y: 0, w: 0.1, h: 0.2, confidence: 0.5 } }],
      },
    ],
  ])("checks %j", (message, checked) => expect(checkTrackingEvent(message)).toEqual(checked));
});
