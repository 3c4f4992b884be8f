import { describe, expect, it } from "vitest";
import type { DrawingElement } from "../../session/drawingModel";
import { targetSpaceCorners } from "../../session/drawingModel";
import { overlayFrameCount } from "../rasterizeDrawingOverlay";
import { dashedArrowMetrics, straightArrowMetrics, tacticalArrowMetrics } from "./arrows";
import type { Layer, RenderMode } from "./displayList";
import { elementLayers } from "./elementLayers";
import { ringMetrics } from "./rings";
import { stripeAngle } from "./spaces";
import { textBox, textMetrics } from "./text";

const screen: RenderMode = { kind: "screen", scale: 1, highlighted: false };
const frame = (t: number, displayFactor = 1): RenderMode => ({ kind: "frame", t, displayFactor });
const base = { mode: "freeze" as const, color: "#ff3b30" };

const colorsOf = (layers: Layer[]) =>
  new Set(
    layers.flatMap((l) => [l.fill, l.stroke]).filter((p): p is string => typeof p === "string"),
  );

describe("shape metrics", () => {
  it.each([
    [10, 16, 7],
    [100, 20, 7],
    [1000, 34, 14],
  ])("tactical arrow of %s px", (length, head, ribbon) => {
    const m = tacticalArrowMetrics(length);
    expect(m.headLength).toBeCloseTo(head);
    expect(m.ribbonWidth).toBeCloseTo(ribbon);
    expect(m.headHalfWidth).toBeCloseTo(0.48 * head);
  });

  it("straight arrows sweep a clamped length", () => {
    expect(straightArrowMetrics(50).sweepLength).toBe(10);
    expect(straightArrowMetrics(500).sweepLength).toBe(30);
  });

  it.each([
    [1, 2],
    [100, 4],
    [100000, 400],
  ])("a dashed arrow of %s px has %s tiles", (total, count) =>
    expect(dashedArrowMetrics(total).count).toBe(count),
  );

  it("ring strokes have pixel minimums", () => {
    expect(ringMetrics(4, 2).rim).toBe(2);
    expect(ringMetrics(100, 50).rim).toBe(10);
  });

  it("text boxes grow by their background padding", () => {
    const m = textMetrics(1, false);
    const plain = textBox("Press", false, "plain", m);
    const card = textBox("Press", false, "background", m);
    expect(plain.height).toBeCloseTo(1.3 * 20.8);
    expect(card.width - plain.width).toBeCloseTo(2 * 0.765 * 20.8);
  });
});

describe("element layers", () => {
  it("a ring under a pixel draws nothing, on screen and in frames", () => {
    const ring: DrawingElement = {
      ...base,
      id: "r",
      kind: "ellipse",
      center: { x: 0.5, y: 0.5 },
      scale: 0.4,
    };
    expect(elementLayers(ring, 100, 40, screen)).toEqual([]);
    expect(elementLayers(ring, 100, 40, frame(0))).toEqual([]);
    expect(elementLayers(ring, 1920, 1080, frame(0)).length).toBeGreaterThan(0);
  });

  it("a dual spotlight puts the second colour in the inner ring and half the dashes", () => {
    const spot: DrawingElement = {
      ...base,
      id: "s",
      kind: "spotlight",
      center: { x: 0.5, y: 0.6 },
      scale: 1,
      secondaryColor: "#1a76ff",
    };
    const layers = elementLayers(spot, 1920, 1080, frame(0));
    expect(colorsOf(layers)).toContain("#1a76ff");
    const dashes = layers.filter(
      (l) => l.shape.type === "ellipse" && l.shape.arc && l.opacity === 0.55,
    );
    expect(dashes.filter((l) => l.stroke === "#1a76ff")).toHaveLength(9);
  });

  it("baked frames of elements with the same seed animate in step", () => {
    const ring = (id: string): DrawingElement => ({
      ...base,
      id,
      kind: "ellipse",
      center: { x: 0.5, y: 0.5 },
      scale: 2,
    });
    const arcs = (id: string, t: number) =>
      elementLayers(ring(id), 1280, 720, frame(t))
        .map((l) => (l.shape.type === "ellipse" ? l.shape.arc?.start : undefined))
        .filter((a) => a !== undefined);
    // "a" and "b" differ by one in their only code unit, "a" and "a" are equal.
    expect(arcs("a", 0.5)).toEqual(arcs("a", 0.5));
    expect(arcs("a", 0.5)).not.toEqual(arcs("b", 0.5));
    expect(arcs("a", 0)).not.toEqual(arcs("a", 0.4));
  });

  it("a background text on a white card is written dark", () => {
    const text = (color: string): DrawingElement => ({
      ...base,
      color,
      id: "t",
      kind: "text",
      style: "background",
      center: { x: 0.5, y: 0.5 },
      scale: 1,
      bold: false,
      content: "Press",
    });
    const fillOfText = (layers: Layer[]) => layers.find((l) => l.shape.type === "text")?.fill;
    expect(fillOfText(elementLayers(text("#ffffff"), 800, 450, screen))).toBe("#1b1d22");
    expect(fillOfText(elementLayers(text("#1c1c1e"), 800, 450, screen))).toBe("#f5f6f8");
  });

  it("a smaller display paints arrows larger in the frame, rings keep their fraction", () => {
    const arrow: DrawingElement = {
      ...base,
      id: "a",
      kind: "tactical-arrow-3d",
      start: { x: 0.1, y: 0.5 },
      control: { x: 0.3, y: 0.5 },
      end: { x: 0.5, y: 0.5 },
    };
    const height = (layers: Layer[]) => {
      const d = layers[2].shape.type === "path" ? layers[2].shape.d : "";
      const ys = [...d.matchAll(/[ML][-\d.e]+ ([-\d.e]+)/g)].map((m) => Number(m[1]));
      return Math.max(...ys) - Math.min(...ys);
    };
    const full = height(elementLayers(arrow, 1920, 1080, frame(0, 1)));
    const half = height(elementLayers(arrow, 1920, 1080, frame(0, 0.5)));
    expect(half).toBeCloseTo(2 * full, 0);
  });

  it("a target space dragged either way has the same corners and stripe angle", () => {
    const a = targetSpaceCorners({ x: 0.2, y: 0.2 }, { x: 0.6, y: 0.7 });
    const b = targetSpaceCorners({ x: 0.6, y: 0.7 }, { x: 0.2, y: 0.2 });
    expect(a).toEqual(b);
    expect(stripeAngle(a)).toBe(stripeAngle(b));
    expect(
      stripeAngle([
        { x: 0, y: 0 },
        { x: 0, y: 0 },
        { x: 0, y: 0 },
        { x: 0, y: 0 },
      ]),
    ).toBe(65);
  });
});

describe("the highlight outline", () => {
  const highlighted: RenderMode = { kind: "screen", scale: 1, highlighted: true };
  const at = { x: 0.5, y: 0.5 };
  const corners = targetSpaceCorners({ x: 0.3, y: 0.3 }, { x: 0.6, y: 0.7 });
  const text = { kind: "text" as const, center: at, scale: 1, bold: false, content: "Press" };
  const ring = { kind: "ellipse" as const, center: at, scale: 2 };
  // Rim for single rings, the wider outer stroke for double rings and spotlights.
  const rim = ringMetrics(0.072 * 1280, (0.072 / 2.4) * 720).rim;
  it.each<[string, Record<string, unknown>, number, number | null]>([
    ["a premium ring", ring, 3, 0.072 * 1280 + 1.8 * rim],
    ["a segmented ring", { ...ring, ringVariant: "segmented" }, 3, 0.072 * 1280 + 1.8 * rim],
    ["a double ring", { ...ring, ringVariant: "double" }, 3, 0.072 * 1280 + 1.8 * 1.15 * rim],
    [
      "a spotlight",
      { kind: "spotlight", center: at, scale: 2 },
      3,
      0.072 * 1280 + 1.8 * 1.15 * rim,
    ],
    [
      "an ellipse space",
      { kind: "ellipse-space", center: at, radiusX: 0.1, radiusY: 0.08 },
      3,
      null,
    ],
    ["a target space", { kind: "target-space", corners }, 4, null],
    ["a custom space", { kind: "custom-space", points: corners.slice(0, 3) }, 4, null],
    ["a plain text", { ...text, style: "plain" }, 4, null],
    ["a text on background", { ...text, style: "background" }, 4, null],
    ["a 3D text", { ...text, style: "3d" }, 4, null],
  ])("%s gets its dashed accent outline on top, only while highlighted", (_, shape, dash, rx) => {
    const el = { ...base, ...shape, id: "h" } as DrawingElement;
    const outlines = (mode: RenderMode) =>
      elementLayers(el, 1280, 720, mode).filter((l) => l.stroke === "var(--color-accent)");
    const layers = elementLayers(el, 1280, 720, highlighted);
    expect(layers.at(-1)).toMatchObject({ dash: [dash, dash], strokeWidth: 1.25, opacity: 0.8 });
    expect(outlines(highlighted)).toHaveLength(1);
    if (rx !== null && layers.at(-1)!.shape.type === "ellipse")
      expect((layers.at(-1)!.shape as { rx: number }).rx).toBeCloseTo(rx);
    expect(outlines(screen)).toEqual([]);
    expect(outlines(frame(0))).toEqual([]);
  });
});

describe("overlay frames", () => {
  it.each([
    [3, 12, 36],
    [0.01, 12, 1],
    [10, 12, 120],
  ])("a freeze of %s s at %s fps has %s frames", (sec, fps, n) =>
    expect(overlayFrameCount(sec, fps)).toBe(n),
  );
});
