// Lines and the three arrows: ribbons lying on the pitch with a depth face below them.
import { colorScheme } from "../colors";
import type { ArrowElement, LineElement, Point } from "../../session/drawingModel";
import {
  isFrame,
  type Layer,
  type LinearGradient,
  pathFrom,
  type RenderMode,
  sizeFactor,
} from "./displayList";
import {
  animationPhase,
  animationSeed,
  arrowOutline,
  buildRibbonArrow,
  clamp,
  distance,
  extrudeEdge,
  RIBBON_SQUASH,
  ribbonQuad,
  sampleAt,
  sampleBezier,
} from "./geometry";

export function tacticalArrowMetrics(length: number) {
  const headLength = clamp(0.2 * length, 16, 34);
  const ribbonWidth = clamp(0.036 * length, 7, 14);
  const depth = clamp(0.18 * ribbonWidth, 1, 2.5);
  return {
    headLength,
    ribbonWidth,
    depth,
    headHalfWidth: 0.48 * headLength,
    depthOffsetX: 0.5 * depth,
    depthOffsetY: depth,
    shadowOffsetX: 2,
    shadowOffsetY: 3,
  };
}

export function straightArrowMetrics(length: number) {
  const headLength = clamp(0.16 * length, 10, 22);
  return {
    headLength,
    ribbonWidth: clamp(0.026 * length, 6, 11),
    headHalfWidth: 0.44 * headLength,
    depthOffsetX: 0.55,
    depthOffsetY: 1.1,
    shadowOffsetX: 1,
    shadowOffsetY: 1.5,
    sweepLength: clamp(0.16 * length, 10, 30),
  };
}

export function dashedArrowMetrics(total: number) {
  const headLength = clamp(0.2 * total, 14, 26);
  const room = Math.max(0, total - 0.92 * headLength);
  const tileLength = clamp(0.06 * total, 11, 13);
  const gap = 0.85 * tileLength;
  const pitch = tileLength + gap;
  const count = Math.min(400, Math.max(2, Math.floor((room + gap) / pitch)));
  return {
    headLength,
    tileLength,
    pitch,
    count,
    tileWidth: clamp(2 * tileLength, 20, 26),
    depthOffsetX: 1.1,
    depthOffsetY: 2.2,
    headHalfWidth: 0.5 * headLength,
  };
}

/** A metric computed for the normal player and scaled to the surface. */
function scaled<T extends Record<string, number>>(
  metrics: (n: number) => T,
  length: number,
  f: number,
): T {
  const m = metrics(length / f);
  return Object.fromEntries(Object.entries(m).map(([k, v]) => [k, k === "count" ? v : v * f])) as T;
}

const px = (p: Point, w: number, h: number): Point => ({ x: p.x * w, y: p.y * h });

function alongGradient(
  id: string,
  a: Point,
  b: Point,
  color: string,
  middle: number,
): LinearGradient {
  const s = colorScheme(color);
  return {
    kind: "linear",
    id,
    x1: a.x,
    y1: a.y,
    x2: b.x,
    y2: b.y,
    stops: [
      { offset: 0, color: s.highlight },
      { offset: middle, color: s.base },
      { offset: 1, color: s.base },
    ],
  };
}

const shadowOpacity = (mode: RenderMode, normal: number, highlighted: number) =>
  mode.kind === "screen" && mode.highlighted ? highlighted : normal;
const outlineOpacity = (mode: RenderMode, onScreen: number) => (isFrame(mode) ? 1 : onScreen);

export function lineLayers(element: LineElement, w: number, h: number, mode: RenderMode): Layer[] {
  const start = px(element.start, w, h);
  const end = px(element.end, w, h);
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  const length = Math.hypot(dx, dy) || 1;
  const m = scaled(tacticalArrowMetrics, length, sizeFactor(mode));
  const width = m.ribbonWidth * 0.68;
  const quad = ribbonQuad(start, end, width, -dy / length, dx / length, RIBBON_SQUASH);
  const lower = dx >= 0 ? [quad[0], quad[1]] : [quad[3], quad[2]];
  const s = colorScheme(element.color);
  const ribbon = pathFrom(quad);
  return [
    {
      shape: { type: "path", d: ribbon },
      fill: "#000000",
      opacity: shadowOpacity(mode, 0.3, 0.4),
      blur: 2,
      translate: [m.shadowOffsetX, m.shadowOffsetY],
    },
    {
      shape: { type: "path", d: pathFrom(extrudeEdge(lower, m.depthOffsetX, m.depthOffsetY)) },
      fill: s.depthFace,
      opacity: 0.82,
    },
    {
      shape: { type: "path", d: ribbon },
      fill: alongGradient(
        `line-top-grad-${element.id}`,
        start,
        end,
        element.color,
        isFrame(mode) ? 0.45 : 0.4,
      ),
    },
    {
      shape: { type: "path", d: ribbon },
      stroke: s.highlight,
      strokeWidth: 1,
      opacity: outlineOpacity(mode, 0.55),
    },
  ];
}

function ribbonArrowLayers(
  element: ArrowElement,
  w: number,
  h: number,
  mode: RenderMode,
  straight: boolean,
): Layer[] {
  const start = px(element.start, w, h);
  const control = px(element.control, w, h);
  const end = px(element.end, w, h);
  const length = distance(start, end);
  // The straight arrow sizes itself from the length alone.
  const f = straight && mode.kind === "screen" ? 1 : sizeFactor(mode);
  const m = straight
    ? scaled(straightArrowMetrics, length, f)
    : { ...scaled(tacticalArrowMetrics, length, f), sweepLength: 0 };
  const arrow = buildRibbonArrow(start, control, end, m.ribbonWidth, m.headLength, m.headHalfWidth);
  if (!arrow) return [];
  const s = colorScheme(element.color);
  const top = pathFrom(arrow.topFace);
  const gradientId = `${straight ? "arrow" : "tactical"}-top-grad-${element.id}`;
  const layers: Layer[] = [
    {
      shape: { type: "path", d: top },
      fill: "#000000",
      opacity: straight ? shadowOpacity(mode, 0.24, 0.32) : shadowOpacity(mode, 0.3, 0.4),
      blur: straight ? 1.5 : 2,
      translate: [m.shadowOffsetX, m.shadowOffsetY],
    },
    {
      shape: {
        type: "path",
        d: pathFrom(extrudeEdge(arrow.nearEdge, m.depthOffsetX, m.depthOffsetY)),
      },
      fill: s.depthFace,
      opacity: 0.82,
    },
    {
      shape: { type: "path", d: top },
      fill: alongGradient(
        gradientId,
        start,
        end,
        element.color,
        straight || isFrame(mode) ? 0.45 : 0.4,
      ),
    },
    {
      shape: { type: "path", d: top },
      stroke: s.highlight,
      strokeWidth: straight ? 0.75 : 1,
      opacity: outlineOpacity(mode, straight ? 0.5 : 0.55),
    },
  ];
  if (!straight) return layers;

  const sweepLook = {
    stroke: s.highlight,
    strokeWidth: Math.max(1, 0.5 * m.ribbonWidth),
    cap: "round" as const,
    join: "round" as const,
    opacity: 0.8,
  };
  if (isFrame(mode)) {
    const a = animationPhase(mode.t, element.id, 2.4) * arrow.shaftEnd;
    const from = Math.max(0, a - m.sweepLength / 2);
    const to = Math.min(arrow.shaftEnd, a + m.sweepLength / 2);
    if (to > from) {
      const p = sampleAt(arrow.samples, from).point;
      const q = sampleAt(arrow.samples, to).point;
      layers.push({ ...sweepLook, shape: { type: "path", d: pathFrom([p, q], false) } });
    }
  } else {
    layers.push({
      ...sweepLook,
      shape: { type: "path", d: pathFrom(arrow.shaftCentreLine, false) },
      dash: [m.sweepLength, arrow.shaftEnd],
      animation: {
        name: "quorvane-arrow-sweep",
        durationSec: 2.4,
        delaySec: -(animationSeed(element.id) * 2.4),
        timing: "ease-in-out",
        vars: { "--quorvane-arrow-pattern-length": `${-(arrow.shaftEnd + m.sweepLength)}px` },
      },
    });
  }
  return layers;
}

function dashedArrowLayers(element: ArrowElement, w: number, h: number, mode: RenderMode): Layer[] {
  const samples = sampleBezier(
    px(element.start, w, h),
    px(element.control, w, h),
    px(element.end, w, h),
  );
  const total = samples[samples.length - 1].length;
  if (total < 1) return [];
  const m = scaled(dashedArrowMetrics, total, sizeFactor(mode));
  const s = colorScheme(element.color);
  const frame = isFrame(mode);
  const seed = animationSeed(element.id);
  const p = frame ? animationPhase(mode.t, element.id, 1.3) : 0;
  const start = px(element.start, w, h);
  const end = px(element.end, w, h);
  const tileGradient = alongGradient(
    `dashed-tile-grad-${element.id}`,
    start,
    end,
    element.color,
    0.6,
  );
  const arrowShadow = frame ? undefined : { dx: 0, dy: 2, blur: 3, color: "rgba(0,0,0,0.4)" };
  const layers: Layer[] = [];
  for (let i = 0; i < m.count; i++) {
    const centre = m.tileLength / 2 + i * m.pitch;
    const slot = i / m.count;
    const at = sampleAt(samples, centre);
    const a = {
      x: at.point.x - (at.ux * m.tileLength) / 2,
      y: at.point.y - (at.uy * m.tileLength) / 2,
    };
    const b = {
      x: at.point.x + (at.ux * m.tileLength) / 2,
      y: at.point.y + (at.uy * m.tileLength) / 2,
    };
    const quad = ribbonQuad(a, b, m.tileWidth, at.px, at.py, RIBBON_SQUASH * 0.65);
    const lower = at.py >= 0 ? [quad[0], quad[1]] : [quad[2], quad[3]];
    let opacity = 1;
    let animation;
    if (frame) {
      const apart = Math.abs(p - slot) % 1;
      const c = Math.min(apart, 1 - apart);
      opacity = 0.32 + 0.68 * Math.max(0, 1 - c / 0.3);
    } else {
      animation = {
        name: "quorvane-dash-flow",
        durationSec: 1.3,
        delaySec: -((slot + seed) * 1.3),
        timing: "ease-in-out" as const,
        vars: { "--quorvane-dash-dim-opacity": "0.32" },
      };
    }
    const tile = pathFrom(quad);
    const group = { animation, shadow: arrowShadow };
    layers.push(
      {
        ...group,
        shape: { type: "path", d: pathFrom(extrudeEdge(lower, m.depthOffsetX, m.depthOffsetY)) },
        fill: s.depthFace,
        opacity: 0.82 * opacity,
      },
      { ...group, shape: { type: "path", d: tile }, fill: tileGradient, opacity },
      {
        ...group,
        shape: { type: "path", d: tile },
        stroke: s.highlight,
        strokeWidth: 0.5,
        opacity: (frame ? 1 : 0.5) * opacity,
      },
    );
  }
  const { left, right } = arrowOutline(
    samples,
    total,
    m.tileWidth,
    m.headHalfWidth,
    m.headLength,
    RIBBON_SQUASH,
    Math.max(0, total - m.headLength),
  );
  const head = pathFrom([...left, ...[...right].reverse()]);
  const lowerHead = samples.reduce((sum, x) => sum + x.py, 0) >= 0 ? left : right;
  layers.push(
    {
      shape: { type: "path", d: pathFrom(extrudeEdge(lowerHead, m.depthOffsetX, m.depthOffsetY)) },
      fill: s.depthFace,
      opacity: 0.82,
      shadow: arrowShadow,
    },
    {
      shape: { type: "path", d: head },
      fill: { ...tileGradient, id: `dashed-head-grad-${element.id}` },
      shadow: arrowShadow,
    },
    {
      shape: { type: "path", d: head },
      stroke: s.highlight,
      strokeWidth: 0.75,
      opacity: frame ? 1 : 0.5,
    },
  );
  return layers;
}

export function arrowElementLayers(
  element: ArrowElement,
  w: number,
  h: number,
  mode: RenderMode,
): Layer[] {
  if (element.kind === "dashed-arrow") return dashedArrowLayers(element, w, h, mode);
  return ribbonArrowLayers(element, w, h, mode, element.kind === "straight-arrow");
}
