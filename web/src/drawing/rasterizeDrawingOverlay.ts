// The drawings of a pause as PNG overlay frames the size of the source video, painted
// with the same geometry and animation phases as on screen. The page stays live while
// they are made: one frame is painted per task and the encoding runs in workers.
import type { DrawingElement } from "./drawingModel";
import { type AthleteImages, frameMarkerAthlete } from "./markerAthletes";
import { nextTask, OverlayFrameSink } from "./overlayEncoder";
import { elementLayers } from "./shapes/elementLayers";
import { paintLayer } from "./shapes/paintLayers";

export const drawingOverlayFps = 12;

/** Base64 PNG bodies; an empty text repeats the picture of the frame before it. */
export type OverlayFrames = { framesBase64: string[]; fps: number };

export const overlayFrameCount = (durationSec: number, fps: number) =>
  Math.max(1, Math.ceil(durationSec * fps));

export function paintDrawingFrame(
  ctx: CanvasRenderingContext2D,
  elements: DrawingElement[],
  t: number,
  displayFactor: number,
  athleteImages: AthleteImages = new Map(),
): void {
  const { width, height } = ctx.canvas;
  ctx.clearRect(0, 0, width, height);
  const athleteOf = frameMarkerAthlete(athleteImages);
  const mode = { kind: "frame" as const, t, displayFactor };
  for (const element of elements) {
    for (const layer of elementLayers(element, width, height, mode, athleteOf)) {
      paintLayer(ctx, layer);
    }
  }
}

export async function rasterizeDrawingOverlay(
  elements: DrawingElement[],
  videoWidth: number,
  videoHeight: number,
  durationSec: number,
  fps: number,
  displayWidth: number | null,
  athleteImages: AthleteImages = new Map(),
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
  try {
    for (let i = 0; i < overlayFrameCount(durationSec, fps); i++) {
      paintDrawingFrame(ctx, elements, i / fps, displayFactor, athleteImages);
      await sink.add(canvas);
      await nextTask();
    }
    return { framesBase64: await sink.finish(), fps };
  } finally {
    sink.close();
  }
}
