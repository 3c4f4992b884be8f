// Paints layers on a 2D canvas: the baked frames of a drawing, in the page or in a worker.
import { rgbaString } from "../colors";
import type { Layer, Paint } from "./displayList";
import { type Ctx, FAR, layFineShadow } from "./fineShadows";

export type { Ctx };

function canvasPaint(ctx: Ctx, paint: Paint): string | CanvasGradient | CanvasPattern {
  if (typeof paint === "string") return paint;
  if (paint.kind === "linear") {
    const g = ctx.createLinearGradient(paint.x1, paint.y1, paint.x2, paint.y2);
    for (const stop of paint.stops) {
      g.addColorStop(
        stop.offset,
        stop.opacity === undefined ? stop.color : rgbaString(stop.color, stop.opacity),
      );
    }
    return g;
  }
  if (paint.kind === "radial") {
    const g = ctx.createRadialGradient(paint.cx, paint.cy, 0, paint.cx, paint.cy, paint.r);
    for (const stop of paint.stops) {
      g.addColorStop(
        stop.offset,
        stop.opacity === undefined ? stop.color : rgbaString(stop.color, stop.opacity),
      );
    }
    return g;
  }
  // The tile is whole pixels; the pattern is scaled back so that it repeats every tileSize,
  // as the on-screen pattern does.
  const size = Math.max(1, Math.ceil(paint.tileSize));
  const k = paint.tileSize > 0 ? size / paint.tileSize : 1;
  const tile = new OffscreenCanvas(size, size);
  const t = tile.getContext("2d");
  if (t) {
    const g = t.createLinearGradient(0, 0, paint.stripeWidth * k, 0);
    g.addColorStop(0, "#3a3a40");
    g.addColorStop(0.45, "#0a0a0c");
    g.addColorStop(1, "#000000");
    t.fillStyle = g;
    t.fillRect(0, 0, paint.stripeWidth * k, size);
  }
  const pattern = ctx.createPattern(tile, "repeat");
  if (!pattern) return "#000000";
  pattern.setTransform(new DOMMatrix().rotate(paint.angleDeg).scale(1 / k));
  return pattern;
}

function tracePath(ctx: Ctx, shape: Layer["shape"]): Path2D | null {
  if (shape.type === "path") {
    if (shape.matrix) ctx.transform(...shape.matrix);
    return new Path2D(shape.d);
  }
  if (shape.type === "ellipse") {
    const path = new Path2D();
    const start = shape.arc?.start ?? 0;
    const sweep = shape.arc?.sweep ?? Math.PI * 2;
    path.ellipse(
      shape.cx,
      shape.cy,
      Math.max(0, shape.rx),
      Math.max(0, shape.ry),
      0,
      start,
      start + sweep,
    );
    return path;
  }
  return null;
}

function draw(ctx: Ctx, layer: Layer) {
  const shape = layer.shape;
  if (shape.type === "image") {
    if (typeof shape.source === "string") return;
    if (shape.matrix) ctx.transform(...shape.matrix);
    drawImageCover(ctx, shape.source, shape.x, shape.y, shape.width, shape.height);
    return;
  }
  const path = tracePath(ctx, shape);
  if (layer.fill) ctx.fillStyle = canvasPaint(ctx, layer.fill);
  if (layer.stroke) {
    ctx.strokeStyle = canvasPaint(ctx, layer.stroke);
    ctx.lineWidth = layer.strokeWidth ?? 1;
    ctx.lineCap = layer.cap ?? "butt";
    ctx.lineJoin = layer.join ?? "miter";
    ctx.setLineDash(layer.dash ?? []);
    ctx.lineDashOffset = layer.dashOffset ?? 0;
  }
  if (shape.type === "text") {
    ctx.transform(...shape.matrix);
    ctx.font = `${shape.weight ?? (shape.bold ? 700 : 400)} ${shape.fontSize}px sans-serif`;
    if ("letterSpacing" in ctx)
      (ctx as Ctx & { letterSpacing: string }).letterSpacing = `${shape.letterSpacing}px`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    if (layer.fill) ctx.fillText(shape.content, 0, 0);
    return;
  }
  if (!path) return;
  if (layer.fill) ctx.fill(path);
  if (layer.stroke) ctx.stroke(path);
}

function solidColor(layer: Layer): string {
  const paint = layer.fill ?? layer.stroke;
  return typeof paint === "string" ? paint : "#000000";
}

export function paintLayer(ctx: Ctx, layer: Layer): void {
  ctx.save();
  ctx.globalAlpha = layer.opacity ?? 1;
  if (layer.translate) ctx.translate(...layer.translate);
  if (layer.clip) {
    ctx.save();
    const clip = tracePath(ctx, layer.clip);
    ctx.restore();
    if (clip) ctx.clip(clip);
  }
  // Text keeps the engine's own shadow: on the coarse canvas that finds where a shape
  // lands, small type may paint nothing.
  const fine = layer.shape.type !== "text" && layer.shape.type !== "image";
  const paint = (c: Ctx) => draw(c, layer);
  if (layer.blur) {
    const look = { color: solidColor(layer), blur: layer.blur, dx: 0, dy: 0 };
    if (!fine || !layFineShadow(ctx, look, paint)) {
      // The shadow's offset is in device pixels, untouched by the transform.
      const m = ctx.getTransform();
      ctx.shadowColor = look.color;
      ctx.shadowBlur = layer.blur * 2;
      ctx.shadowOffsetX = FAR * m.a;
      ctx.shadowOffsetY = FAR * m.b;
      ctx.translate(-FAR, 0);
      draw(ctx, layer);
    }
  } else if (layer.shadow) {
    if (!fine || !layFineShadow(ctx, layer.shadow, paint)) {
      ctx.shadowColor = layer.shadow.color;
      ctx.shadowBlur = layer.shadow.blur * 2;
      ctx.shadowOffsetX = layer.shadow.dx;
      ctx.shadowOffsetY = layer.shadow.dy;
    }
    draw(ctx, layer);
  } else {
    draw(ctx, layer);
  }
  ctx.restore();
}

/** Draws the centre of `image` cropped to the rectangle's aspect, filling it. */
export function drawImageCover(
  ctx: Ctx,
  image: CanvasImageSource,
  x: number,
  y: number,
  w: number,
  h: number,
) {
  const size = image as { width: number; height: number };
  const iw = Number(size.width) || 0;
  const ih = Number(size.height) || 0;
  if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) return;
  const scale = Math.max(w / iw, h / ih);
  const sw = w / scale;
  const sh = h / scale;
  ctx.drawImage(image, (iw - sw) / 2, (ih - sh) / 2, sw, sh, x, y, w, h);
}
