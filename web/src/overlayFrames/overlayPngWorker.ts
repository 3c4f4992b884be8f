// Makes overlay frames off the page's thread: a frame comes in as the parts of a drawing
// or as tracking rings, is painted here and leaves as a PNG of its painted area (see
// overlayPng): its bytes, handed over without a copy, or their Base64 text.
import { paintRings, type RingPaint, ringsPaintBounds } from "./ringRenderer";
import { layFrameParts } from "./heldPictures";
import type { FramePart } from "./heldRuns";
import { base64Of, overlayFramePng } from "./overlayPng";

type Paint = { parts: FramePart[] } | { rings: RingPaint[] };
export type FrameJob = Paint & { id: number; width: number; height: number; bytes?: boolean };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<FrameJob>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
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

function encode(job: FrameJob): Uint8Array {
  const { width, height } = job;
  const ctx = surface(width, height);
  // Each frame starts from the context's first state, whatever the one before left.
  if ("rings" in job) {
    ctx.save();
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = "high";
    paintRings(ctx, job.rings);
    ctx.restore();
  } else {
    layFrameParts(ctx, job.parts);
  }
  // Rings cover a small part of the frame: only that part is read back and searched, as
  // a whole 1080p read costs tens of milliseconds a frame.
  const part =
    "rings" in job
      ? (ringsPaintBounds(job.rings) ?? { x: 0, y: 0, width: 2, height: 2 })
      : { x: 0, y: 0, width, height };
  const w = Math.min(part.width, width);
  const h = Math.min(part.height, height);
  return overlayFramePng(ctx.getImageData(part.x, part.y, w, h).data, w, h, part);
}

scope.onmessage = (event) => {
  const { id, bytes } = event.data;
  try {
    const png = encode(event.data);
    if (bytes) scope.postMessage({ id, png }, [png.buffer]);
    else scope.postMessage({ id, base64: base64Of(png) });
  } catch (error) {
    scope.postMessage({ id, error: String(error) });
  }
};
