// The engine blurs a shadow whose spread (sigma) is under two pixels several times slower
// per pixel than a wider one: 16 ms a frame for a 1080p space's border, most of a drawn
// frame's cost. Such a shadow is laid at twice the size with twice the spread, where the
// fast blur applies, and scaled back down by averaging each 2x2 block. From a spread of
// 1.5 the two agree within 3 levels; below it the fast blur's coarser steps show, and the
// engine's own (cheaper there) is kept.
import { type Bounds, paintedBounds } from "../overlayPng";

export type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export type ShadowLook = { color: string; blur: number; dx: number; dy: number };

const fastSigma = 2;
const fineFromSigma = 1.5;
// The coarse canvas that finds where a shape lands: one pixel for a cell of this size.
const cell = 8;
// Room around the frame: a shape just outside it can cast its shadow in.
const margin = 32;
// Canvas shadows are the one blur every canvas has: the shape is drawn far outside the
// canvas and only its shadow lands in place.
export const FAR = 100000;

let coarse: OffscreenCanvas | null = null;
let fine: OffscreenCanvas | null = null;

function context(canvas: OffscreenCanvas): OffscreenCanvasRenderingContext2D {
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("no 2D context for a shadow");
  return ctx;
}

function sized(canvas: OffscreenCanvas | null, width: number, height: number): OffscreenCanvas {
  if (canvas && canvas.width >= width && canvas.height >= height) return canvas;
  return new OffscreenCanvas(
    Math.max(width, canvas?.width ?? 0),
    Math.max(height, canvas?.height ?? 0),
  );
}

// The device pixels `paint` covers, to a cell and a cell's room; null when none.
function coveredArea(
  m: DOMMatrix,
  width: number,
  height: number,
  paint: (c: Ctx) => void,
): Bounds | null {
  const w = Math.ceil((width + 2 * margin) / cell);
  const h = Math.ceil((height + 2 * margin) / cell);
  coarse = sized(coarse, w, h);
  const c = context(coarse);
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.clearRect(0, 0, w, h);
  const k = 1 / cell;
  c.setTransform(m.a * k, m.b * k, m.c * k, m.d * k, (m.e + margin) * k, (m.f + margin) * k);
  paint(c);
  const covered = paintedBounds(c.getImageData(0, 0, w, h).data, w, h);
  if (!covered) return null;
  return {
    x: (covered.x - 1) * cell - margin,
    y: (covered.y - 1) * cell - margin,
    width: (covered.width + 2) * cell,
    height: (covered.height + 2) * cell,
  };
}

/**
 * Lays the shadow that `paint` would cast with `look` on `ctx`, without painting the shape
 * itself; false (nothing laid) where the engine's own shadow is as fast or this cannot help.
 */
export function layFineShadow(ctx: Ctx, look: ShadowLook, paint: (c: Ctx) => void): boolean {
  const sigma = look.blur;
  if (!(sigma >= fineFromSigma && sigma < fastSigma)) return false;
  const { width, height } = ctx.canvas;
  const m = ctx.getTransform();
  const shape = coveredArea(m, width, height, paint);
  if (!shape) return true;
  const reach = Math.ceil(3 * sigma) + 2;
  const x0 = Math.max(0, Math.floor(shape.x + look.dx) - reach);
  const y0 = Math.max(0, Math.floor(shape.y + look.dy) - reach);
  const x1 = Math.min(width, Math.ceil(shape.x + shape.width + look.dx) + reach);
  const y1 = Math.min(height, Math.ceil(shape.y + shape.height + look.dy) + reach);
  if (x1 <= x0 || y1 <= y0) return true;
  const area: Bounds = { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
  // Twice the size of most of the frame costs more than the slow blur saves.
  if (area.width * area.height > (width * height) / 2) return false;

  fine = sized(fine, 2 * area.width, 2 * area.height);
  const f = context(fine);
  f.setTransform(1, 0, 0, 1, 0, 0);
  f.clearRect(0, 0, 2 * area.width, 2 * area.height);
  f.save();
  f.setTransform(2 * m.a, 2 * m.b, 2 * m.c, 2 * m.d, 2 * (m.e - area.x), 2 * (m.f - area.y));
  f.shadowColor = look.color;
  f.shadowBlur = 4 * sigma;
  f.shadowOffsetX = FAR * 2 * m.a + 2 * look.dx;
  f.shadowOffsetY = FAR * 2 * m.b + 2 * look.dy;
  f.translate(-FAR, 0);
  paint(f);
  f.restore();

  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  // At exactly half the size, plain filtering averages each 2x2 block.
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "low";
  ctx.drawImage(
    fine,
    0,
    0,
    2 * area.width,
    2 * area.height,
    area.x,
    area.y,
    area.width,
    area.height,
  );
  ctx.restore();
  return true;
}
