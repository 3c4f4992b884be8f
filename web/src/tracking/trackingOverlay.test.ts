import { describe, expect, it } from "vitest";
import { draggedBox, overlayLayer } from "./overlayGeometry";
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

  it.each([
    [0, "00:00.0"],
    [65.27, "01:05.3"],
    [599.96, "10:00.0"],
  ])("formats %s s as %s", (sec, text) => expect(formatTrackingTime(sec)).toBe(text));
});
