// Pixel geometry shared by the on-screen shapes and the baked frames.
import type { Point } from "../../session/drawingModel";

export const RIBBON_SQUASH = 1 / 2.4;

export type Sample = {
  point: Point;
  ux: number;
  uy: number;
  px: number;
  py: number;
  length: number;
};

export const distance = (a: Point, b: Point) => Math.hypot(b.x - a.x, b.y - a.y);
export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function ellipsePerimeter(a: number, b: number): number {
  if (a + b === 0) return 0;
  const h = (a - b) ** 2 / (a + b) ** 2;
  return Math.PI * (a + b) * (1 + (3 * h) / (10 + Math.sqrt(4 - 3 * h)));
}

export function quadSize(c0: Point, c1: Point, c2: Point, c3: Point) {
  const width = (distance(c0, c1) + distance(c3, c2)) / 2;
  const height = (distance(c0, c3) + distance(c1, c2)) / 2;
  return { width, height, minorDimension: Math.min(width, height) };
}

export const squashedOffset = (px: number, py: number, half: number, k: number): Point => ({
  x: px * half,
  y: py * half * k,
});

export function ribbonQuad(
  a: Point,
  b: Point,
  width: number,
  px: number,
  py: number,
  k: number,
): [Point, Point, Point, Point] {
  const o = squashedOffset(px, py, width / 2, k);
  return [
    { x: a.x + o.x, y: a.y + o.y },
    { x: b.x + o.x, y: b.y + o.y },
    { x: b.x - o.x, y: b.y - o.y },
    { x: a.x - o.x, y: a.y - o.y },
  ];
}

const BEZIER_STEPS = 24;

export function sampleBezier(start: Point, control: Point, end: Point): Sample[] {
  const samples: Sample[] = [];
  let length = 0;
  for (let i = 0; i <= BEZIER_STEPS; i++) {
    const u = i / BEZIER_STEPS;
    const point = {
      x: (1 - u) ** 2 * start.x + 2 * (1 - u) * u * control.x + u * u * end.x,
      y: (1 - u) ** 2 * start.y + 2 * (1 - u) * u * control.y + u * u * end.y,
    };
    let dx = 2 * (1 - u) * (control.x - start.x) + 2 * u * (end.x - control.x);
    let dy = 2 * (1 - u) * (control.y - start.y) + 2 * u * (end.y - control.y);
    let norm = Math.hypot(dx, dy);
    if (norm < 1e-6) {
      dx = end.x - start.x;
      dy = end.y - start.y;
      norm = Math.hypot(dx, dy);
      if (norm < 1e-6) [dx, dy, norm] = [1, 0, 1];
    }
    const ux = dx / norm;
    const uy = dy / norm;
    if (i > 0) length += distance(samples[i - 1].point, point);
    samples.push({ point, ux, uy, px: -uy, py: ux, length });
  }
  return samples;
}

export function sampleAt(samples: Sample[], s: number) {
  if (samples.length === 0) return { point: { x: 0, y: 0 }, ux: 1, uy: 0, px: 0, py: 1 };
  const total = samples[samples.length - 1].length;
  const at = clamp(s, 0, total);
  const index = Math.max(
    0,
    samples.findIndex((sample) => sample.length >= at),
  );
  const found = samples[index];
  const before = samples[Math.max(0, index - 1)];
  const span = found.length - before.length;
  const f = span > 0 ? (at - before.length) / span : 0;
  return {
    point: {
      x: before.point.x + (found.point.x - before.point.x) * f,
      y: before.point.y + (found.point.y - before.point.y) * f,
    },
    ux: found.ux,
    uy: found.uy,
    px: found.px,
    py: found.py,
  };
}

export function arrowOutline(
  samples: Sample[],
  total: number,
  shaftWidth: number,
  headHalfWidth: number,
  headLength: number,
  k: number,
  from = 0,
) {
  const shaftEnd = Math.max(from, Math.max(0, total - headLength));
  const headWidth = 2 * headHalfWidth;
  const head = Math.max(0, total - shaftEnd);
  const left: Point[] = [];
  const right: Point[] = [];
  const add = (s: number, width: number) => {
    const at = sampleAt(samples, s);
    const o = squashedOffset(at.px, at.py, width / 2, k);
    left.push({ x: at.point.x + o.x, y: at.point.y + o.y });
    right.push({ x: at.point.x - o.x, y: at.point.y - o.y });
  };
  for (const sample of samples) {
    if (sample.length >= from && sample.length < shaftEnd) add(sample.length, shaftWidth);
  }
  add(shaftEnd, shaftWidth);
  add(shaftEnd, headWidth);
  for (let i = 1; i <= 12; i++) add(shaftEnd + (head * i) / 12, headWidth * (1 - i / 12));
  return { left, right, shaftEnd };
}

export function lowerEdge(samples: Sample[], left: Point[], right: Point[]): Point[] {
  return samples.reduce((sum, s) => sum + s.py, 0) >= 0 ? left : right;
}

export function extrudeEdge(edge: Point[], dx: number, dy: number): Point[] {
  return [...edge, ...[...edge].reverse().map((p) => ({ x: p.x + dx, y: p.y + dy }))];
}

export function buildRibbonArrow(
  start: Point,
  control: Point,
  end: Point,
  shaftWidth: number,
  headLength: number,
  headHalfWidth: number,
) {
  const samples = sampleBezier(start, control, end);
  const total = samples[samples.length - 1].length;
  if (total < 1) return null;
  const { left, right, shaftEnd } = arrowOutline(
    samples,
    total,
    shaftWidth,
    headHalfWidth,
    headLength,
    RIBBON_SQUASH,
  );
  const topFace = [...left, ...[...right].reverse()];
  const nearEdge = lowerEdge(samples, left, right);
  const shaftCentreLine = samples.filter((s) => s.length <= shaftEnd).map((s) => s.point);
  const last = samples.filter((s) => s.length <= shaftEnd).at(-1);
  if (!last || last.length < shaftEnd) shaftCentreLine.push(sampleAt(samples, shaftEnd).point);
  return { samples, total, topFace, nearEdge, shaftEnd, shaftCentreLine };
}

/** The seed that puts an element's animations out of step with the others. */
export function animationSeed(id: string): number {
  let h = 0;
  for (let i = 0; i < id.length; i++) h = (Math.imul(h, 31) + id.charCodeAt(i)) >>> 0;
  return (h % 1000) / 1000;
}

export function animationPhase(t: number, id: string, period: number): number {
  const phase = (t / period + animationSeed(id)) % 1;
  return phase < 0 ? phase + 1 : phase;
}
