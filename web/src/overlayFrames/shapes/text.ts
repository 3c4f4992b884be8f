// Texts in their three styles.
import { contrastTextColor } from "../colors";
import type { Point, TextElement } from "../../session/drawingModel";
import type { Layer, RenderMode, TextShape } from "./displayList";
import { highlightOutline, sizeFactor } from "./displayList";
import { clamp } from "./geometry";

export function textMetrics(scale: number, freeTransform: boolean) {
  const fontSize = clamp(20.8 * scale, 12, 160);
  return {
    fontSize,
    letterSpacing: fontSize * (freeTransform ? 0.15 : 0.1),
    shadowBlur: 0.12 * fontSize,
    shadowOffsetX: 0.03 * fontSize,
    shadowOffsetY: 0.07 * fontSize,
    backgroundPaddingX: 0.765 * fontSize,
    backgroundPaddingY: 0.405 * fontSize,
    backgroundCornerRadius: 0.22 * fontSize,
    depthOffsetX: 0.09 * fontSize,
    depthOffsetY: 0.16 * fontSize,
    groundShadowOffsetX: 0.07 * fontSize,
    groundShadowOffsetY: 0.16 * fontSize,
    groundShadowBlur: 0.22 * fontSize,
  };
}

export type TextMetrics = ReturnType<typeof textMetrics>;

export function textBox(
  content: string,
  bold: boolean,
  style: TextElement["style"],
  m: TextMetrics,
) {
  const n = Math.max(1, [...content].length);
  let width = n * m.fontSize * (bold ? 0.68 : 0.62) + n * m.letterSpacing;
  let height = 1.3 * m.fontSize;
  if (style === "background") {
    width += 2 * m.backgroundPaddingX;
    height += 2 * m.backgroundPaddingY;
  }
  return { width, height };
}

/** The affine map of a free-transformed text box onto its four corners. */
export function quadToTextMatrix(
  corners: Point[],
  width: number,
  height: number,
): TextShape["matrix"] {
  const [c0, c1, c2, c3] = corners;
  const w = width || 1;
  const h = height || 1;
  const a = (c1.x - c0.x + (c2.x - c3.x)) / 2 / w;
  const b = (c1.y - c0.y + (c2.y - c3.y)) / 2 / w;
  const c = (c3.x - c0.x + (c2.x - c1.x)) / 2 / h;
  const d = (c3.y - c0.y + (c2.y - c1.y)) / 2 / h;
  const e = (c0.x + c1.x + c2.x + c3.x) / 4;
  const f = (c0.y + c1.y + c2.y + c3.y) / 4;
  return [a, b, c, d, e, f];
}

const scaleMetrics = (m: TextMetrics, f: number) =>
  Object.fromEntries(Object.entries(m).map(([k, v]) => [k, v * f])) as TextMetrics;

export function textLayers(el: TextElement, w: number, h: number, mode: RenderMode): Layer[] {
  if (!el.content) return [];
  const f = sizeFactor(mode);
  const free = Boolean(el.freeTransform && el.corners);
  const m = scaleMetrics(textMetrics(el.scale, Boolean(el.freeTransform)), f);
  const box = textBox(el.content, el.bold, el.style, m);
  const corners = el.corners?.map((p) => ({ x: p.x * w, y: p.y * h }));
  const place: TextShape["matrix"] =
    free && corners
      ? quadToTextMatrix(corners, box.width, box.height)
      : [1, 0, 0, 1, el.center.x * w, el.center.y * h];
  const text = (color: string, offset: [number, number] = [0, 0], skew = 0): Layer => {
    const [a, b, c, d, e, ff] = place;
    // Skew along x in text space, then the placement.
    const k = Math.tan((skew * Math.PI) / 180);
    const matrix: TextShape["matrix"] = [
      a,
      b,
      a * k + c,
      b * k + d,
      e + a * offset[0] + c * offset[1],
      ff + b * offset[0] + d * offset[1],
    ];
    return {
      shape: {
        type: "text",
        content: el.content,
        fontSize: m.fontSize,
        bold: el.bold,
        letterSpacing: m.letterSpacing,
        matrix,
      },
      fill: color,
    };
  };
  const dropShadow = {
    dx: m.shadowOffsetX,
    dy: m.shadowOffsetY,
    blur: m.shadowBlur,
    color: "rgba(0,0,0,0.65)",
  };
  const outline = highlightOutline(
    mode,
    {
      type: "path",
      d: roundedRect(-box.width / 2, -box.height / 2, box.width, box.height, 0),
      matrix: place,
    },
    4,
  );
  if (el.style === "plain") return [{ ...text(el.color), shadow: dropShadow }, ...outline];
  if (el.style === "3d") {
    return [
      { ...text("#050505", [m.depthOffsetX, m.depthOffsetY], -5), opacity: 0.92 },
      { ...text(el.color, [0, 0], -5), shadow: dropShadow },
      ...outline,
    ];
  }
  const card = el.color || "#0a0a0a";
  const rect = (dx: number, dy: number) =>
    roundedRect(
      -box.width / 2 + dx,
      -box.height / 2 + dy,
      box.width,
      box.height,
      m.backgroundCornerRadius,
    );
  const transform = (path: string) => ({ type: "path" as const, d: path, matrix: place });
  return [
    {
      shape: { ...transform(rect(m.groundShadowOffsetX, m.groundShadowOffsetY)) },
      fill: "#000000",
      opacity: 0.4,
      blur: m.groundShadowBlur,
    },
    { shape: { ...transform(rect(0, 0)) }, fill: card, opacity: 0.88 },
    text(contrastTextColor(card)),
    ...outline,
  ];
}

export function roundedRect(x: number, y: number, w: number, h: number, radius: number): string {
  const r = Math.max(0, Math.min(radius, w / 2, h / 2));
  return (
    `M${x + r} ${y}H${x + w - r}A${r} ${r} 0 0 1 ${x + w} ${y + r}V${y + h - r}` +
    `A${r} ${r} 0 0 1 ${x + w - r} ${y + h}H${x + r}A${r} ${r} 0 0 1 ${x} ${y + h - r}` +
    `V${y + r}A${r} ${r} 0 0 1 ${x + r} ${y}Z`
  );
}
