// The three spaces: striped areas of the pitch.
import { colorScheme } from "../colors";
import type {
  CustomSpaceElement,
  EllipseSpaceElement,
  Point,
  TargetSpaceElement,
} from "../../session/drawingModel";
import {
  highlightOutline,
  isFrame,
  type Layer,
  pathFrom,
  type RenderMode,
  sizeFactor,
  type StripePattern,
} from "./displayList";
import { clamp, quadSize } from "./geometry";

export function stripeMetrics(e: number) {
  const tileSize = clamp(0.4 * e, 24, 88);
  return {
    tileSize,
    stripeWidth: 0.5 * tileSize,
    shadowOffset: Math.max(0.5, 0.08 * tileSize),
    shadowBlur: Math.max(0.5, 0.16 * tileSize),
  };
}

const tint = (mode: RenderMode, normal: number, highlighted: number) =>
  mode.kind === "screen" && mode.highlighted ? highlighted : normal;

function stripeLayers(
  id: string,
  d: string,
  e: number,
  angleDeg: number,
  mode: RenderMode,
): Layer[] {
  const f = sizeFactor(mode);
  const m = stripeMetrics(e / f);
  const pattern: StripePattern = {
    kind: "stripes",
    id,
    tileSize: m.tileSize * f,
    stripeWidth: m.stripeWidth * f,
    angleDeg,
  };
  const opacity = tint(mode, 0.52, 0.64);
  return [
    {
      shape: { type: "path", d },
      fill: { ...pattern, id: `${id}-shadow` },
      opacity,
      blur: m.shadowBlur * f,
      translate: [m.shadowOffset * f, m.shadowOffset * f],
    },
    { shape: { type: "path", d }, fill: pattern, opacity },
  ];
}

export function ellipseSpacePath(
  cx: number,
  cy: number,
  rx: number,
  ryTop: number,
  ryBottom: number,
) {
  return (
    `M${cx - rx} ${cy}A${rx} ${ryTop} 0 0 1 ${cx + rx} ${cy}` +
    `A${rx} ${ryBottom} 0 0 1 ${cx - rx} ${cy}Z`
  );
}

export function ellipseSpaceLayers(
  el: EllipseSpaceElement,
  w: number,
  h: number,
  mode: RenderMode,
): Layer[] {
  const rx = el.radiusX * w;
  const ry = el.radiusY * h;
  if (rx < 1 || ry < 1) return [];
  const cx = el.center.x * w;
  const cy = el.center.y * h;
  const f = sizeFactor(mode);
  const sc = colorScheme(el.color);
  const border = clamp((0.05 * Math.min(rx, ry)) / f, 4.5, 9) * f;
  const u = 1.1 * border;
  const ryBottom = 0.94 * ry;
  const d = ellipseSpacePath(cx, cy, rx, 1.06 * ry, ryBottom);
  const contact = { cx, cy, rx: rx + 0.35 * u, ry: ryBottom + 0.35 * u };
  const contactLook = {
    stroke: "#000000",
    opacity: 0.4,
    strokeWidth: u,
    cap: "round" as const,
    blur: Math.max(1, 0.5 * border),
  };
  const contactLayer: Layer = isFrame(mode)
    ? {
        ...contactLook,
        shape: {
          type: "ellipse",
          ...contact,
          arc: { start: Math.PI / 2 - 0.46 * Math.PI, sweep: 0.92 * Math.PI },
        },
      }
    : (() => {
        const p = Math.PI * (contact.rx + contact.ry);
        return {
          ...contactLook,
          shape: { type: "ellipse", ...contact },
          dash: [0.46 * p, 0.54 * p],
          dashOffset: -(p / 4 - 0.23 * p),
        };
      })();
  return [
    contactLayer,
    { shape: { type: "path", d }, fill: el.color, opacity: tint(mode, 0.18, 0.24) },
    ...stripeLayers(`ellipse-space-stripe-pattern-${el.id}`, d, 0.085 * Math.min(w, h), 65, mode),
    {
      shape: { type: "path", d },
      stroke: {
        kind: "linear",
        id: `ellipse-space-border-grad-${el.id}`,
        x1: cx,
        y1: cy - ry,
        x2: cx,
        y2: cy + ry,
        stops: [
          { offset: 0, color: sc.shadow },
          { offset: 0.5, color: sc.base },
          { offset: 1, color: sc.highlight },
        ],
      },
      strokeWidth: border,
      shadow: {
        dx: 0,
        dy: Math.max(0.5, 0.3 * border),
        blur: Math.max(1, 0.4 * border),
        color: "rgba(0,0,0,0.4)",
      },
    },
    ...highlightOutline(
      mode,
      { type: "ellipse", cx, cy, rx: rx + 1.8 * border, ry: ry + 1.8 * border },
      3,
    ),
  ];
}

/** 65 degrees, or -65 when the corners lean the other way. */
export function stripeAngle(corners: Point[]): number {
  const cx = corners.reduce((s, p) => s + p.x, 0) / corners.length;
  const cy = corners.reduce((s, p) => s + p.y, 0) / corners.length;
  let s = 0;
  let a = 0;
  let b = 0;
  for (const p of corners) {
    s += (p.x - cx) * (p.y - cy);
    a += (p.x - cx) ** 2;
    b += (p.y - cy) ** 2;
  }
  const n = Math.sqrt(a * b);
  return n < 1e-9 || s / n > 0.15 ? 65 : -65;
}

export function targetSpaceLayers(
  el: TargetSpaceElement,
  w: number,
  h: number,
  mode: RenderMode,
): Layer[] {
  const corners = el.corners.map((p) => ({ x: p.x * w, y: p.y * h }));
  const size = quadSize(corners[0], corners[1], corners[2], corners[3]);
  if (size.width < 1 || size.height < 1) return [];
  const f = sizeFactor(mode);
  const minor = size.minorDimension / f;
  const offset = Math.max(0.5, 0.035 * minor) * f;
  const d = pathFrom(corners);
  return [
    {
      shape: { type: "path", d },
      fill: "#000000",
      opacity: 0.35,
      blur: Math.max(0.5, 0.14 * minor) * f,
      translate: [offset, offset],
    },
    { shape: { type: "path", d }, fill: el.color, opacity: tint(mode, 0.18, 0.24) },
    ...stripeLayers(
      `target-space-stripe-pattern-${el.id}`,
      d,
      0.9 * 0.085 * Math.min(w, h),
      stripeAngle(corners),
      mode,
    ),
    ...highlightOutline(mode, { type: "path", d }, 4),
  ];
}

export function customSpaceLayers(
  el: CustomSpaceElement,
  w: number,
  h: number,
  mode: RenderMode,
): Layer[] {
  if (el.points.length < 3) return [];
  const points = el.points.map((p) => ({ x: p.x * w, y: p.y * h }));
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  const bottom = Math.max(...ys);
  const bw = Math.max(...xs) - left;
  const bh = bottom - top;
  if (bw < 1 || bh < 1) return [];
  const f = sizeFactor(mode);
  const stroke = clamp((0.012 * Math.min(bw, bh)) / f, 1, 1.6) * f;
  const sc = colorScheme(el.color);
  const d = pathFrom(points);
  return [
    { shape: { type: "path", d }, fill: el.color, opacity: tint(mode, 0.28, 0.36) },
    {
      shape: { type: "path", d },
      stroke: {
        kind: "linear",
        id: `custom-space-grad-${el.id}`,
        x1: left,
        y1: top,
        x2: left,
        y2: bottom,
        stops: [
          { offset: 0, color: sc.highlight },
          { offset: 0.6, color: sc.base },
          { offset: 1, color: sc.base },
        ],
      },
      strokeWidth: stroke,
      join: "round",
      shadow: {
        dx: 0,
        dy: Math.max(0.5, 0.18 * stroke),
        blur: Math.max(0.5, 0.4 * stroke),
        color: "rgba(0,0,0,0.35)",
      },
    },
    ...highlightOutline(mode, { type: "path", d }, 4),
  ];
}
