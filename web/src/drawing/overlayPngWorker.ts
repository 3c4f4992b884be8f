// Makes overlay frames off the page's thread: a frame comes in as a bitmap painted in the
// page, or as drawing layers painted here, and leaves as the Base64 body of a PNG of its
// painted area (see overlayPng).
import { overlayFrameText } from "./overlayPng";
import type { Layer } from "./shapes/displayList";
import { paintLayer } from "./shapes/paintLayers";

export type FrameJob =
  | { id: number; frame: ImageBitmap }
  | { id: number; layers: Layer[]; width: number; height: number };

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
  if ("frame" in job) {
    const { width, height } = job.frame;
    const ctx = surface(width, height);
    ctx.drawImage(job.frame, 0, 0);
    job.frame.close();
    return overlayFrameText(ctx.getImageData(0, 0, width, height).data, width, height);
  }
  const { width, height } = job;
  const ctx = surface(width, height);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  for (const layer of job.layers) paintLayer(ctx, layer);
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
