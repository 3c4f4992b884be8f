// The drawings of a pause as PNG overlay frames the size of the source video, painted
// with the same geometry and animation phases as on screen.
import type { DrawingElement } from "./drawingModel";
import { frameMarkerAthlete } from "./markerAthletes";
import { elementLayers } from "./shapes/elementLayers";
import { paintLayer } from "./shapes/paintLayers";

export const drawingOverlayFps = 12;

export type AthleteImages = Map<
  string,
  { photo: HTMLImageElement | null; clubLogo: HTMLImageElement | null }
>;

export type OverlayFrames = { framesBase64: string[]; fps: number };

export const overlayFrameCount = (durationSec: number, fps: number) =>
  Math.max(1, Math.ceil(durationSec * fps));

/** The text after the first comma of a data URL, or "". */
export function base64Body(dataUrl: string): string {
  const comma = dataUrl.indexOf(",");
  return comma < 0 ? "" : dataUrl.slice(comma + 1);
}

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

export function rasterizeDrawingOverlay(
  elements: DrawingElement[],
  videoWidth: number,
  videoHeight: number,
  durationSec: number,
  fps: number,
  displayWidth: number | null,
  athleteImages: AthleteImages = new Map(),
): OverlayFrames {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(videoWidth));
  canvas.height = Math.max(1, Math.round(videoHeight));
  const ctx = canvas.getContext("2d");
  if (!ctx) return { framesBase64: [], fps };
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  const displayFactor = displayWidth && displayWidth > 0 ? displayWidth / canvas.width : 1;
  const framesBase64: string[] = [];
  for (let i = 0; i < overlayFrameCount(durationSec, fps); i++) {
    paintDrawingFrame(ctx, elements, i / fps, displayFactor, athleteImages);
    framesBase64.push(base64Body(canvas.toDataURL("image/png")));
  }
  return { framesBase64, fps };
}
