// A frame worker's pictures of held runs (see heldRuns): each painted once, cut to the
// area it covers, and laid in place in every frame that holds it. The least recently laid
// go first once they cover more than a few frames' worth of pixels.
import type { FramePart } from "./heldRuns";
import { paintedBounds } from "./overlayPng";
import type { Layer } from "./shapes/displayList";
import { type Ctx, paintLayer } from "./shapes/paintLayers";

type Held = { picture: OffscreenCanvas; x: number; y: number } | null;

const keptPixelLimit = 2 * 1920 * 1080;
const kept = new Map<number, Held>();
let keptPixels = 0;
let scratch: OffscreenCanvas | null = null;

const pixels = (held: Held) => (held ? held.picture.width * held.picture.height : 0);

function paintAll(ctx: Ctx, layers: Layer[]): void {
  ctx.save();
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  for (const layer of layers) paintLayer(ctx, layer);
  ctx.restore();
}

function paintHeld(layers: Layer[], width: number, height: number): Held {
  if (!scratch || scratch.width !== width || scratch.height !== height) {
    scratch = new OffscreenCanvas(width, height);
  }
  const ctx = scratch.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("no 2D context for a held picture");
  ctx.clearRect(0, 0, width, height);
  paintAll(ctx, layers);
  const area = paintedBounds(ctx.getImageData(0, 0, width, height).data, width, height);
  if (!area) return null;
  const picture = new OffscreenCanvas(area.width, area.height);
  const p = picture.getContext("2d", { willReadFrequently: true });
  if (!p) throw new Error("no 2D context for a held picture");
  p.drawImage(scratch, area.x, area.y, area.width, area.height, 0, 0, area.width, area.height);
  return { picture, x: area.x, y: area.y };
}

function heldPicture(id: number, layers: Layer[], width: number, height: number): Held {
  const known = kept.get(id);
  if (known !== undefined) {
    kept.delete(id);
    kept.set(id, known);
    return known;
  }
  const held = paintHeld(layers, width, height);
  kept.set(id, held);
  keptPixels += pixels(held);
  for (const [oldest, picture] of kept) {
    if (keptPixels <= keptPixelLimit || oldest === id) break;
    kept.delete(oldest);
    keptPixels -= pixels(picture);
  }
  return held;
}

/** Paints a frame's parts on `ctx`, a clear canvas the size of the frame. */
export function layFrameParts(ctx: Ctx, parts: FramePart[]): void {
  const { width, height } = ctx.canvas;
  for (const part of parts) {
    if (part.held === undefined) {
      paintAll(ctx, part.layers);
      continue;
    }
    const held = heldPicture(part.held, part.layers, width, height);
    if (held) ctx.drawImage(held.picture, held.x, held.y);
  }
}
