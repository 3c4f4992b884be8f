import { describe, expect, it, vi } from "vitest";

const uploads = vi.hoisted(() => ({ lost: false }));

// The frames' pixels and encoding are the encoder's own tests; here only their count.
vi.mock("../overlayFrames/overlayEncoder", () => ({
  // An upload loses its frames while `uploadsLost` says so.
  OverlayFrameSink: class {
    frames: string[] = [];
    uploading = false;
    async uploadFrames() {
      this.uploading = true;
    }
    async addRings() {
      this.frames.push(this.uploading ? "U" : "F");
    }
    async nextTurn() {}
    async finish() {
      if (this.uploading && uploads.lost) return { framesBase64: [], uploadFailed: true };
      if (this.uploading)
        return { framesBase64: [], uploaded: { uploadId: "u", frames: this.frames } };
      return { framesBase64: this.frames };
    }
    close() {}
  },
}));
import { rasterizeTrackingOverlay } from "./rasterizeTrackingOverlay";
import {
  type MarkerState,
  type RingLook,
  ringGeometry,
  ringsPaintBounds,
  ringPalette,
  stepMarkers,
  trackedAthleteLabel,
  type TrackingMarker,
  visibleMarkers,
  withMediaClose,
} from "../overlayFrames/ringRenderer";
import {
  appendSamples,
  createTrackedObject,
  endTrackedObject,
  type TrackedObject,
} from "../trackingData/trackingModel";

function trackedUntil(end: number, reason: string): TrackedObject {
  const made = createTrackedObject({
    id: "trk-a",
    seed: { timeSec: 0, box: { x: 0.4, y: 0.4, w: 0.05, h: 0.2 }, method: "manual" },
  });
  if (!made.ok) throw new Error(made.error);
  const samples = Array.from({ length: Math.round(end * 25) }, (_, i) => ({
    t: i / 25,
    x: 0.4,
    y: 0.4,
    w: 0.05,
    h: 0.2,
    confidence: 1,
  }));
  return endTrackedObject(appendSamples(made.value, samples), end, reason);
}

describe("ring geometry", () => {
  it.each([
    [40, 1280, 26.588],
    [10, 1280, 13.685],
    [1000, 300, 64.515],
  ])("a player %s px tall on a %s px canvas has an outer radius of %s", (playerPx, width, rx) => {
    const g = ringGeometry({ x: 0.4, y: 0.1, w: 0.05, h: playerPx / 1000 }, 0.085, width, 1000);
    expect(g.outerRx).toBeCloseTo(rx, 2);
    expect(g.outerRy).toBeCloseTo(rx * 0.36, 2);
  });

  // The part of a baked frame read back: inside the canvas, around every ring that
  // shows with room to spare, across the whole width and well above the ring with a tag.
  const look: RingLook = {
    palette: ringPalette("#1a76ff"),
    alpha: 1,
    scale: 1,
    phases: { outer: 0, inner: 0 },
  };
  const at = (x: number, y: number) => ringGeometry({ x, y, w: 0.04, h: 0.2 }, 0.085, 1920, 1080);
  const tagged = { ...look, label: { name: "A. LIMA" } };
  it.each([
    { name: "one ring", rings: [at(0.5, 0.4)], look, wholeWidth: false },
    {
      name: "rings cut by the corners",
      rings: [at(-0.02, -0.19), at(0.98, 0.79)],
      look,
      wholeWidth: true,
    },
    { name: "a ring with a tag", rings: [at(0.5, 0.4)], look: tagged, wholeWidth: true },
  ])("the painted part of a frame: $name", ({ rings, look: shown, wholeWidth }) => {
    const area = ringsPaintBounds(rings.map((geometry) => ({ geometry, look: shown })))!;
    expect(area.x).toBeGreaterThanOrEqual(0);
    expect(area.y).toBeGreaterThanOrEqual(0);
    expect(area.x + area.width).toBeLessThanOrEqual(1920);
    expect(area.y + area.height).toBeLessThanOrEqual(1080);
    expect(area.width === 1920).toBe(wholeWidth);
    for (const g of rings) {
      expect(area.x).toBeLessThanOrEqual(Math.max(0, g.cx - 1.2 * g.outerRx));
      expect(area.x + area.width).toBeGreaterThanOrEqual(Math.min(1920, g.cx + 1.2 * g.outerRx));
      const above = shown.label ? g.cy - 0.85 * g.playerH - 2 * 22.95 : g.cy - 1.2 * g.outerRy;
      expect(area.y).toBeLessThanOrEqual(Math.max(0, above));
      expect(area.y + area.height).toBeGreaterThanOrEqual(Math.min(1080, g.cy + 1.2 * g.outerRy));
    }
  });

  it("a frame whose rings do not show has no painted part", () =>
    expect(ringsPaintBounds([{ geometry: at(0.5, 0.5), look: { ...look, alpha: 0 } }])).toBeNull());

  it("falls back to white for invalid colours", () =>
    expect(ringPalette("12ab34", "nope")).toEqual({ primary: "#12ab34", secondary: "#ffffff" }));

  it.each([
    [{ firstName: "Émile", lastName: "Durand" }, "É. DURAND"],
    [{ firstName: "9 Émile", lastName: "Durand" }, "9 ÉMILE DURAND"],
    [{ firstName: "", lastName: "Durand" }, "DURAND"],
  ])("labels %j as %s", (athlete, name) => expect(trackedAthleteLabel(athlete)?.name).toBe(name));

  it.each([
    [{ sport: "football", shirtNumber: " 10 " }, "10"],
    [{ shirtNumber: "7" }, "7"],
    [{ sport: "cricket", shirtNumber: "33" }, "33"],
    [{ sport: "curling", shirtNumber: "4" }, "4"],
    [{ sport: "tennis", shirtNumber: "7" }, undefined],
    [{ sport: "boxing", shirtNumber: "1" }, undefined],
    [{ sport: "football", shirtNumber: "  " }, undefined],
  ])("the tag of %j shows the number %s", (fields, number) =>
    expect(trackedAthleteLabel({ firstName: "Ana", lastName: "Lima", ...fields })?.number).toBe(
      number,
    ),
  );
});

describe("ring lifecycle", () => {
  it("a ring ending at a cut shrinks away before the cut frame", () => {
    const object = trackedUntil(10, "cut");
    const at = (t: number) => visibleMarkers([object], t, 1 / 25).visible[0];
    expect(at(9.69)?.mediaClose).toBeUndefined();
    expect(at(9.7)?.mediaClose).toBeCloseTo(0, 5);
    expect(at(9.91)?.mediaClose).toBeGreaterThan(0.9);
    expect(at(9.92)).toBeUndefined();
  });

  it("a short gap keeps the ring; a long one makes it appear anew", () => {
    const states = new Map<string, MarkerState>();
    const marker: TrackingMarker = {
      objectId: "a",
      box: { x: 0, y: 0, w: 0.1, h: 0.2 },
      feetRatio: 0.085,
      feetDx: 0,
      sizeH: 0.2,
      opacity: 1,
    };
    stepMarkers(states, [marker], new Set(), 0);
    expect(stepMarkers(states, [marker], new Set(), 300)[0]).toMatchObject({
      phase: "shown",
      scale: 1,
    });
    expect(stepMarkers(states, [], new Set(), 600)).toEqual([]);
    expect(stepMarkers(states, [marker], new Set(), 650)[0].phase).toBe("shown");
    stepMarkers(states, [], new Set(), 700);
    expect(stepMarkers(states, [marker], new Set(), 1100)[0].phase).toBe("appearing");
  });

  it("an ended ring closes over 220 ms", () => {
    const states = new Map<string, MarkerState>();
    const marker: TrackingMarker = {
      objectId: "a",
      box: { x: 0, y: 0, w: 0.1, h: 0.2 },
      feetRatio: 0.085,
      feetDx: 0,
      sizeH: 0.2,
      opacity: 1,
    };
    stepMarkers(states, [marker], new Set(), 0);
    stepMarkers(states, [marker], new Set(), 400);
    const closing = stepMarkers(states, [], new Set(["a"]), 500);
    expect(closing[0]).toMatchObject({ phase: "closing", scale: 1 });
    expect(stepMarkers(states, [], new Set(["a"]), 720)).toEqual([]);
    expect(
      withMediaClose({
        marker: { ...marker, mediaClose: 1 },
        phase: "shown",
        scale: 1,
        alpha: 1,
        boost: 0,
      }),
    ).toMatchObject({
      scale: expect.closeTo(0.14),
      alpha: 0,
    });
  });
});

describe("tracking overlay frames", () => {
  it.each([
    [10, 10, 0],
    [10, 10.01, 1],
    [10, 12, 50],
  ])("from %s to %s s gives %s frames", async (start, end, count) => {
    const context = new Proxy({}, { get: () => vi.fn(() => ({ addColorStop: vi.fn() })) });
    const spy = vi
      .spyOn(HTMLCanvasElement.prototype, "getContext")
      .mockReturnValue(context as never);
    const result = await rasterizeTrackingOverlay(
      [trackedUntil(20, "no-result")],
      { color: "#1a76ff" },
      1920,
      1080,
      25,
      start,
      end,
    );
    expect(result.framesBase64).toHaveLength(count);
    expect(result.fps).toBe(25);
    spy.mockRestore();
  });

  it.each([
    ["kept", false, { framesBase64: [], uploaded: { uploadId: "u", frames: ["U", "U"] } }],
    ["lost", true, { framesBase64: ["F", "F"] }],
  ])(
    "with the upload %s, gives its frames or makes them again as texts",
    async (_, lost, frames) => {
      uploads.lost = lost;
      const context = new Proxy({}, { get: () => vi.fn(() => ({ addColorStop: vi.fn() })) });
      const spy = vi
        .spyOn(HTMLCanvasElement.prototype, "getContext")
        .mockReturnValue(context as never);
      const objects = [trackedUntil(20, "no-result")];
      const result = await rasterizeTrackingOverlay(
        objects,
        { color: "#1a76ff" },
        1920,
        1080,
        25,
        10,
        10.07,
        25,
        new Map(),
        { upload: true },
      );
      expect(result).toEqual({ ...frames, fps: 25 });
      uploads.lost = false;
      spy.mockRestore();
    },
  );
});
