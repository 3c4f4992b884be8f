// Encodes overlay frames off the page's thread: a painted frame comes in as a bitmap and
// leaves as the Base64 body of a PNG of its painted area (see overlayPng).
import { overlayFrameText } from "./overlayPng";

type Job = { id: number; frame: ImageBitmap };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Job>) => void) | null;
  postMessage(message: unknown): void;
};

let canvas: OffscreenCanvas | null = null;

async function encode(frame: ImageBitmap): Promise<string> {
  const { width, height } = frame;
  if (!canvas || canvas.width !== width || canvas.height !== height) {
    canvas = new OffscreenCanvas(width, height);
  }
  // A canvas in memory: one the GPU backs is read back through the page's thread here,
  // which stalls the page for seconds.
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("no 2D context in the worker");
  ctx.clearRect(0, 0, width, height);
  ctx.drawImage(frame, 0, 0);
  frame.close();
  return overlayFrameText(ctx.getImageData(0, 0, width, height).data, width, height);
}

scope.onmessage = async (event) => {
  const { id, frame } = event.data;
  try {
    scope.postMessage({ id, base64: await encode(frame) });
  } catch (error) {
    scope.postMessage({ id, error: String(error) });
  }
};
