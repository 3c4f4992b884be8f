// Makes overlay frames off the page's thread: a frame comes in as drawing layers or
// tracking rings, is painted here and leaves as the Base64 body of a PNG of its painted
// area (see overlayPng).
import { paintRings, type RingPaint } from "../tracking/ringRenderer";
import { overlayFrameText } from "./overlayPng";
import type { Layer } from "./shapes/displayList";
import { paintLayer } from "./shapes/paintLayers";

export type FrameJob =
  | { id: number; layers: Layer[]; width: number; height: number }
  | { id: number; rings: RingPaint[]; width: number; height: number };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<FrameJob>) => void) | null;
  postMessage(message: unknown): void;
};

let canvas: OffscreenCanvas | null = null;

// A canvas in memory, as pixels are read from it: one the GPU backs is read back through
// the page's thread, which stalls the page.
function surface(width: number, height: number): OffscreenCanvasRenderingContext2D {
  if (!canvas || canvas.width !== width || canvas.height !== height) {
    canvas = new OffscreenCanvas(width, height);
  }
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("no 2D context in the worker");
  ctx.clearRect(0, 0, width, height);
  return ctx;
}

function encode(job: FrameJob): string {
  const { width, height } = job;
  const ctx = surface(width, height);
  // Each frame starts from the context's first state, whatever the one before left.
  ctx.save();
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  if ("rings" in job) paintRings(ctx, job.rings);
  else for (const layer of job.layers) paintLayer(ctx, layer);
  ctx.restore();
  return overlayFrameText(ctx.getImageData(0, 0, width, height).data, width, height);
}

scope.onmessage = (event) => {
  const { id } = event.data;
  try {
    scope.postMessage({ id, base64: encode(event.data) });
  } catch (error) {
    scope.postMessage({ id, error: String(error) });
  }
};
