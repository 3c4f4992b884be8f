// The drawings of a pause as PNG overlay frames the size of the source video, painted
// with the same geometry and animation phases as on screen. The page stays live while
// they are made: one frame is painted per task and the encoding runs in workers; a frame
// that would paint what the one before painted is not painted again.
import type { DrawingElement } from "./drawingModel";
import { type AthleteImages, frameMarkerAthlete } from "./markerAthletes";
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

// A text that is the same for two frames exactly when they paint the same; a loaded image
// stands in it by its number for the whole rasterisation.
function frameKeys(): (layers: Layer[]) => string {
  const images = new Map<object, number>();
  const plain = (value: object) =>
    Array.isArray(value) || Object.getPrototypeOf(value) === Object.prototype;
  return (layers) =>
    JSON.stringify(layers, (_, value: unknown) => {
      if (typeof value !== "object" || value === null || plain(value)) return value;
      if (!images.has(value)) images.set(value, images.size);
      return `image ${images.get(value)}`;
    });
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
  const sink = new OverlayFrameSink();
  const keyOf = frameKeys();
  let previous: string | null = null;
  try {
    if (options.upload) await sink.uploadFrames();
    for (let i = 0; i < overlayFrameCount(durationSec, fps); i++) {
      const { width, height } = canvas;
      const layers = frameLayers(elements, width, height, i / fps, displayFactor, athleteImages);
      const key = keyOf(layers);
      if (key === previous) {
        sink.repeat();
        continue;
      }
      previous = key;
      await sink.addLayers(layers, canvas, () => paintLayers(ctx, layers));
      await nextTask();
    }
    return { ...(await sink.finish()), fps };
  } finally {
    sink.close();
  }
}
