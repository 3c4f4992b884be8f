import { describe, expect, it } from "vitest";
import {
  animationPhase,
  animationSeed,
  arrowOutline,
  buildRibbonArrow,
  ellipsePerimeter,
  extrudeEdge,
  quadSize,
  ribbonQuad,
  sampleAt,
  sampleBezier,
} from "./geometry";

describe("shape geometry", () => {
  it.each([
    [10, 10, 2 * Math.PI * 10],
    [30, 0, 120],
    [0, 0, 0],
  ])("perimeter of the ellipse %s x %s", (a, b, p) =>
    expect(ellipsePerimeter(a, b)).toBeCloseTo(p, 0),
  );

  it("samples a Bezier in 25 points with unit tangents and running length", () => {
    const samples = sampleBezier({ x: 0, y: 0 }, { x: 50, y: 0 }, { x: 100, y: 0 });
    expect(samples).toHaveLength(25);
    expect(samples.at(-1)!.length).toBeCloseTo(100);
    expect(samples[5]).toMatchObject({ ux: 1, uy: 0, px: -0, py: 1 });
    // A degenerate curve still has a direction.
    const dot = sampleBezier({ x: 5, y: 5 }, { x: 5, y: 5 }, { x: 5, y: 5 });
    expect(dot[0]).toMatchObject({ ux: 1, uy: 0 });
    expect(sampleAt(samples, 1000).point.x).toBeCloseTo(100);
    expect(sampleAt([], 3)).toMatchObject({ point: { x: 0, y: 0 }, py: 1 });
  });

  it("outlines an arrow that narrows to a point at its tip", () => {
    const samples = sampleBezier({ x: 0, y: 0 }, { x: 50, y: 0 }, { x: 100, y: 0 });
    const { left, right, shaftEnd } = arrowOutline(samples, 100, 10, 8, 20, 1);
    expect(shaftEnd).toBe(80);
    expect(left.at(-1)).toEqual(right.at(-1));
    expect(left.at(-1)!.x).toBeCloseTo(100);
    // Shaft half width 5, head half width 8 at its base.
    expect(Math.max(...left.map((p) => p.y))).toBeCloseTo(8);
    expect(left[0].y).toBeCloseTo(5);
  });

  it("squashes ribbons vertically and extrudes the edge below", () => {
    const quad = ribbonQuad({ x: 0, y: 0 }, { x: 10, y: 0 }, 12, 0, 1, 1 / 2.4);
    expect(quad[0]).toEqual({ x: 0, y: 2.5 });
    expect(extrudeEdge([quad[0], quad[1]], 1, 2)).toEqual([
      quad[0],
      quad[1],
      { x: 11, y: 4.5 },
      { x: 1, y: 4.5 },
    ]);
    expect(
      quadSize({ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 2 }, { x: 0, y: 2 }).minorDimension,
    ).toBe(2);
    expect(
      buildRibbonArrow({ x: 0, y: 0 }, { x: 0.2, y: 0 }, { x: 0.5, y: 0 }, 8, 16, 8),
    ).toBeNull();
  });

  it("phases animations by a seed of the id", () => {
    expect(animationSeed("")).toBe(0);
    expect(animationSeed("a")).toBe(0.097);
    expect(animationPhase(0.8, "a", 1.6)).toBeCloseTo(0.597);
    expect(animationPhase(-0.8, "", 1.6)).toBeCloseTo(0.5);
    expect(animationSeed("element-1")).not.toBe(animationSeed("element-2"));
  });
});
