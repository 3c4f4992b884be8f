import { describe, expect, it } from "vitest";
import type { DrawingElement } from "../session/drawingModel";
import {
  closesCustomSpace,
  dragSketch,
  drawingToolOf,
  elementForPress,
  moveElement,
  resizeElement,
  sketchForDrag,
  sketchIsKept,
} from "./editorGestures";

const size = { width: 1000, height: 500 };
const colors = { color: "#ff3b30", dual: true, secondaryColor: "#1a76ff" };

describe("editor gestures", () => {
  it.each([
    ["ring-double", { kind: "ring", variant: "double" }],
    ["dashed-arrow", { kind: "arrow", arrow: "dashed-arrow" }],
    ["text-3d", { kind: "text", style: "3d" }],
    ["athlete", null],
    ["select", null],
    ["microphone", null],
  ] as const)("tool %s draws %j", (id, tool) => expect(drawingToolOf(id, null)).toEqual(tool));

  it("puts the second colour only on double rings, spotlights and markers", () => {
    const ring = elementForPress(
      { kind: "ring", variant: "segmented" },
      "r",
      { x: 0.5, y: 0.5 },
      colors,
      "Text here",
    );
    const double = elementForPress(
      { kind: "ring", variant: "double" },
      "d",
      { x: 0.5, y: 0.5 },
      colors,
      "Text here",
    );
    const marker = elementForPress(
      { kind: "athlete", athleteId: "athlete-1" },
      "a",
      { x: 0.5, y: 0.5 },
      colors,
      "",
    );
    expect(ring).not.toHaveProperty("secondaryColor");
    expect(double).toMatchObject({ secondaryColor: "#1a76ff" });
    expect(marker).toMatchObject({
      athleteId: "athlete-1",
      scale: 0.8625,
      secondaryColor: "#1a76ff",
    });
  });

  it.each([
    [0.011, false],
    [0.013, true],
  ])("a line dragged %s long is kept: %s", (length, kept) => {
    const sketch = sketchForDrag({ kind: "line" }, "l", { x: 0.5, y: 0.5 }, "#fff")!;
    expect(sketchIsKept(dragSketch(sketch, { x: 0.5, y: 0.5 }, { x: 0.5 + length, y: 0.5 }))).toBe(
      kept,
    );
  });

  it("an arrow's control point follows the middle of the drag", () => {
    const sketch = sketchForDrag(
      { kind: "arrow", arrow: "tactical-arrow-3d" },
      "a",
      { x: 0.2, y: 0.2 },
      "#fff",
    )!;
    expect(dragSketch(sketch, { x: 0.2, y: 0.2 }, { x: 0.6, y: 0.4 })).toMatchObject({
      control: { x: 0.4, y: 0.30000000000000004 },
      end: { x: 0.6, y: 0.4 },
    });
  });

  it.each([
    [15, true],
    [17, false],
  ])("a press %s px from the first point closes the space: %s", (px, closes) => {
    const points = [
      { x: 0.1, y: 0.1 },
      { x: 0.3, y: 0.1 },
      { x: 0.2, y: 0.3 },
    ];
    expect(closesCustomSpace(points, { x: 0.1 + px / size.width, y: 0.1 }, size)).toBe(closes);
    expect(closesCustomSpace(points.slice(0, 2), points[0], size)).toBe(false);
  });

  it("moving a target space stops when its centroid reaches the edge", () => {
    const space: DrawingElement = {
      id: "t",
      kind: "target-space",
      mode: "freeze",
      color: "#fff",
      corners: [
        { x: 0.7, y: 0.4 },
        { x: 0.9, y: 0.4 },
        { x: 0.9, y: 0.6 },
        { x: 0.7, y: 0.6 },
      ],
    };
    const moved = moveElement(space, 0.5, 0);
    if (moved.kind !== "target-space") throw new Error("kind changed");
    expect(moved.corners.reduce((s, p) => s + p.x, 0) / 4).toBeCloseTo(1);
    expect(moved.corners[1].x).toBeCloseTo(1.1);
  });

  it.each([
    [0.5, 3.2],
    [0.001, 0.4],
    [0.072, 2],
  ])("a ring resized to %s from its centre has scale %s", (dx, scale) => {
    const ring: DrawingElement = {
      id: "r",
      kind: "ellipse",
      mode: "freeze",
      color: "#fff",
      center: { x: 0.5, y: 0.5 },
      scale: 1,
    };
    const resized = resizeElement(
      ring,
      { kind: "resize-marker-scale" },
      { x: 0.5 + dx, y: 0.5 },
      size,
    );
    expect(resized).toMatchObject({ scale: expect.closeTo(scale, 5) });
  });
});
