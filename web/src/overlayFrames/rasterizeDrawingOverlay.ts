// The drawings of a pause as PNG overlay frames the size of the source video, painted
// with the same geometry and animation phases as on screen. The page stays live while
// they are made: the frames' layers are laid out a few milliseconds at a time, and workers
// paint and encode them (runs that stand still are painted once, see heldRuns); a frame
// that would paint what the one before painted is not painted again.
import type { DrawingElement } from "../session/drawingModel";
import { type AthleteImages, frameMarkerAthlete } from "./markerAthletes";
import { planFrames } from "./heldRuns";
import { type CollectedFrames, nextTask, OverlayFrameSink } from "./overlayEncoder";
import type { Layer } from "./shapes/displayList";
import { elementLayers } from "./shapes/elementLayers";
import { paintLayer } from "./shapes/paintLayers";

export const drawingOverlayFps = 12;

/**
 * Base64 PNG bodies, an empty text repeating the picture of the frame before it; or, when
 * they were uploaded, no texts and the upload's frames.
 */
export type OverlayFrames = CollectedFrames & { fps: number };

/** `upload`: send the frames to an upload where one can be had. */
export type RasterizeOptions = { upload?: boolean };

export const overlayFrameCount = (durationSec: number, fps: number) =>
  Math.max(1, Math.ceil(durationSec * fps));

function frameLayers(
  elements: DrawingElement[],
  width: number,
  height: number,
  t: number,
  displayFactor: number,
  athleteImages: AthleteImages,
): Layer[] {
  const athleteOf = frameMarkerAthlete(athleteImages);
  const mode = { kind: "frame" as const, t, displayFactor };
  return elements.flatMap((element) => elementLayers(element, width, height, mode, athleteOf));
}

function paintLayers(ctx: CanvasRenderingContext2D, layers: Layer[]): void {
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  for (const layer of layers) paintLayer(ctx, layer);
}

export function paintDrawingFrame(
  ctx: CanvasRenderingContext2D,
  elements: DrawingElement[],
  t: number,
  displayFactor: number,
  athleteImages: AthleteImages = new Map(),
): void {
  const { width, height } = ctx.canvas;
  paintLayers(ctx, frameLayers(elements, width, height, t, displayFactor, athleteImages));
}

// A text that is the same for two layers exactly when they paint the same; a loaded image
// stands in it by its number for the whole rasterisation.
function layerKeys(): (layer: Layer) => string {
  const images = new Map<object, number>();
  return (layer) => {
    const shape = layer.shape;
    if (shape.type !== "image" || typeof shape.source === "string") return JSON.stringify(layer);
    if (!images.has(shape.source)) images.set(shape.source, images.size);
    return JSON.stringify({ ...layer, shape: { ...shape, source: images.get(shape.source) } });
  };
}

export async function rasterizeDrawingOverlay(
  elements: DrawingElement[],
  videoWidth: number,
  videoHeight: number,
  durationSec: number,
  fps: number,
  displayWidth: number | null,
  athleteImages: AthleteImages = new Map(),
  options: RasterizeOptions = {},
): Promise<OverlayFrames> {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(videoWidth));
  canvas.height = Math.max(1, Math.round(videoHeight));
  const ctx = canvas.getContext("2d");
  if (!ctx) return { framesBase64: [], fps };
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  const displayFactor = displayWidth && displayWidth > 0 ? displayWidth / canvas.width : 1;
  const { width, height } = canvas;
  // Every frame's layers first, a few milliseconds of them per task, so that runs still
  // over many frames are known before the first is painted.
  const frames: Layer[][] = [];
  const keys: string[][] = [];
  const keyOf = layerKeys();
  let sliceStart = performance.now();
  for (let i = 0; i < overlayFrameCount(durationSec, fps); i++) {
    const layers = frameLayers(elements, width, height, i / fps, displayFactor, athleteImages);
    frames.push(layers);
    keys.push(layers.map(keyOf));
    if (performance.now() - sliceStart > 8) {
      await nextTask();
      sliceStart = performance.now();
    }
  }
  const sink = new OverlayFrameSink();
  let previous: string | null = null;
  let collected: CollectedFrames;
  try {
    if (options.upload) await sink.uploadFrames();
    for (const [i, { key, parts }] of planFrames(frames, keys).entries()) {
      if (key === previous) {
        sink.repeat();
        continue;
      }
      previous = key;
      await sink.addParts(parts, canvas, () => paintLayers(ctx, frames[i]));
      await sink.nextTurn();
    }
    collected = await sink.finish();
  } finally {
    sink.close();
  }
  // The upload lost a frame the page no longer holds: the frames are made again as texts.
  if (collected.uploadFailed) {
    const args = [elements, videoWidth, videoHeight, durationSec, fps, displayWidth] as const;
    return rasterizeDrawingOverlay(...args, athleteImages, { ...options, upload: false });
  }
  return { ...collected, fps };
}
