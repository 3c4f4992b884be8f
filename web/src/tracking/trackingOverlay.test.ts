import { describe, expect, it } from "vitest";
import { boxHintPlacement, draggedBox, estimatedHintSize, overlayLayer } from "./overlayGeometry";
import { formatTrackingTime } from "./trackingTime";

describe("tracking overlay and panel", () => {
  it.each([
    [1600, 900, 1280, 720, { left: 0, top: 0, width: 1600, height: 900 }],
    [1600, 900, 1280, 960, { left: 200, top: 0, width: 1200, height: 900 }],
    [1600, 1200, 1280, 720, { left: 0, top: 150, width: 1600, height: 900 }],
  ])("a %sx%s stage shows a %sx%s video in %j", (sw, sh, vw, vh, layer) =>
    expect(overlayLayer(sw, sh, vw, vh)).toEqual(layer),
  );

  it("keeps a dragged box at its minimum size and inside the frame", () => {
    const box = { x: 0.4, y: 0.4, w: 0.1, h: 0.2 };
    const past = draggedBox(box, "nw", 0.9, 0);
    expect(past.w).toBeCloseTo(0.015);
    expect(past.x + past.w).toBeCloseTo(0.5);
    expect(draggedBox(box, null, 2, -2)).toEqual({ ...box, x: 0.9, y: 0 });
    expect(draggedBox(box, "se", 0, -1).h).toBeCloseTo(0.035);
  });

  const hint = { width: 100, height: 19 };
  it.each([
    [
      "above the ring",
      { cx: 400, cy: 300 },
      { width: 800, height: 450 },
      { left: 350, top: 253.92 },
    ],
    [
      "below a ring at the top",
      { cx: 400, cy: 20 },
      { width: 800, height: 450 },
      { left: 350, top: 50.68 },
    ],
    [
      "kept off the right edge",
      { cx: 790, cy: 300 },
      { width: 800, height: 450 },
      { left: 696, top: 253.92 },
    ],
    [
      "beside a ring as high as the layer",
      { cx: 400, cy: 30 },
      { width: 800, height: 60 },
      { left: 466, top: 20.5 },
    ],
    [
      "on the left near the right edge",
      { cx: 700, cy: 30 },
      { width: 800, height: 60 },
      { left: 534, top: 20.5 },
    ],
  ])("puts the box hint %s", (_, centre, layer, at) => {
    const placed = boxHintPlacement({ ...centre, outerRx: 50, outerRy: 18 }, hint, layer);
    expect(placed.left).toBeCloseTo(at.left, 2);
    expect(placed.top).toBeCloseTo(at.top, 2);
  });

  it("sizes an unmeasured hint from its characters", () =>
    expect(estimatedHintSize("Drag")).toEqual({ width: 41.6, height: 19 }));

  it.each([
    [0, "00:00.0"],
    [65.27, "01:05.3"],
    [599.96, "10:00.0"],
  ])("formats %s s as %s", (sec, text) => expect(formatTrackingTime(sec)).toBe(text));
});
