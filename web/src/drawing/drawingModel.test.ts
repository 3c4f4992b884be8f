import { describe, expect, it } from "vitest";
import {
  colorScheme,
  colorTones,
  contrastTextColor,
  drawingPalette,
  hexToHsl,
  hslToHex,
  isNearWhite,
  rgbaString,
} from "../overlayFrames/colors";
import {
  clampEllipseSpaceRadius,
  elementKindLabel,
  ringRadii,
  targetSpaceCorners,
} from "../session/drawingModel";
import {
  clampClipEdge,
  clipWindowAround,
  normalizeFreezeSec,
  shiftClipWindow,
  voiceSyncFreezeSec,
} from "../session/pauseSessionMath";

describe("colours", () => {
  it.each(drawingPalette.map((c) => [c.id, c.base]))("%s survives HSL and back", (_id, base) => {
    const [h, s, l] = hexToHsl(base);
    expect(hslToHex(h, s, l)).toBe(base);
  });

  it.each([
    ["#ffffff", "#ffffff", "#a8a8a8"],
    ["#ff3b30", "#fa8e88", "#c80b00"],
    ["#1a76ff", "#7baefa", "#004bb9"],
  ])("tones of %s", (color, lighter, deeper) =>
    expect(colorTones(color)).toEqual({ lighter, standard: color, deeper }),
  );

  it("derives the five scheme colours from one", () => {
    const scheme = colorScheme("#ff3b30");
    expect(scheme.base).toBe("#ff3b30");
    expect(scheme.glow).toBe("#ff3b30");
    // Highlight lighter, shadow and depth face darker, in that order.
    const lightness = (c: string) => hexToHsl(c)[2];
    expect(lightness(scheme.highlight)).toBeGreaterThan(lightness(scheme.base));
    expect(lightness(scheme.shadow)).toBeLessThan(lightness(scheme.base));
    expect(lightness(scheme.depthFace)).toBeLessThan(lightness(scheme.shadow));
    expect(hexToHsl(colorScheme("#000000").depthFace)[2]).toBeCloseTo(0.08, 2);
  });

  it.each([
    ["#ffffff", "#1b1d22", true],
    ["#1c1c1e", "#f5f6f8", false],
    ["#ffd60a", "#1b1d22", false],
  ])("text on %s is %s", (color, text, nearWhite) => {
    expect(contrastTextColor(color)).toBe(text);
    expect(isNearWhite(color)).toBe(nearWhite);
  });

  it("writes rgba text", () => expect(rgbaString("#1a76ff", 0.5)).toBe("rgba(26, 118, 255, 0.5)"));
});

describe("geometry", () => {
  it("ring radii follow the aspect", () => {
    const { radiusX, radiusY } = ringRadii(2);
    expect(radiusX).toBeCloseTo(0.072);
    expect(radiusY).toBeCloseTo(0.03);
  });

  it("target space leans its top edge in", () =>
    expect(targetSpaceCorners({ x: 0.6, y: 0.8 }, { x: 0.1, y: 0.3 })).toEqual([
      { x: 0.18, y: 0.3 },
      { x: 0.52, y: 0.3 },
      { x: 0.6, y: 0.8 },
      { x: 0.1, y: 0.8 },
    ]));

  it.each([
    [0.01, 0.03],
    [0.2, 0.2],
    [0.9, 0.46],
  ])("ellipse space radius %s is %s", (r, clamped) =>
    expect(clampEllipseSpaceRadius(r)).toBe(clamped),
  );

  it.each([
    ["ellipse", "ellipse"],
    ["tactical-arrow-3d", "arrow3d"],
    ["dashed-arrow", "dashedArrow"],
    ["text", "arrow"],
    ["line", "arrow"],
    ["custom-space", "arrow"],
    ["straight-arrow", "arrow"],
  ] as const)("%s is named %s in undo labels", (kind, key) =>
    expect(elementKindLabel(kind)).toBe(key),
  );
});

describe("pause arithmetic", () => {
  it.each([
    [0.4, 0],
    [0.5, 1],
    [2.5, 3],
    [12, 10],
    [-3, 0],
  ])("freeze %s normalises to %s", (sec, freeze) => expect(normalizeFreezeSec(sec)).toBe(freeze));

  it("a voice take sets the freeze beyond the control's range", () =>
    expect(voiceSyncFreezeSec(14.4)).toBe(14));

  it.each([
    ["start past the end", "start", 150, 110, 600, 100, 109],
    ["start to zero", "start", 0, 110, 600, 100, 0],
    ["start reaches 180 s before the pause", "start", 0, 310, 600, 300, 120],
    ["end past the duration", "end", 700, 90, 600, 100, 280],
    ["end before the start", "end", 10, 90, 600, 100, 91],
  ] as const)("%s", (_name, edge, t, other, duration, pause, result) =>
    expect(clampClipEdge(edge, t, other, duration, pause)).toBe(result),
  );

  it.each([
    [20, 600, 0, 90],
    [590, 600, 510, 600],
    [30, 60, 0, 60],
  ])("window around %s of %s", (center, duration, start, end) =>
    expect(clipWindowAround(center, duration)).toEqual({
      windowStartSec: start,
      windowEndSec: end,
    }),
  );

  it("a moved clip window stays inside the video", () =>
    expect(shiftClipWindow(95, 10, 100)).toEqual({ clipStartSec: 90, clipEndSec: 100 }));
});

describe("full-screen dock", async () => {
  const { dockGap } = await import("./DrawToolsDock");
  it.each([
    [2000, 12],
    [800, (800 - 50 - 92 - 16 - 544) / 15],
    [600, 3],
  ])("at a window height of %s the gap is %s", (h, gap) => expect(dockGap(h)).toBeCloseTo(gap));
});
