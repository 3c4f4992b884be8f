// Encodes overlay frames off the page's thread: a painted frame comes in as a bitmap and
// leaves as the Base64 body of a PNG of the same pixels.
type Job = { id: number; frame: ImageBitmap };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Job>) => void) | null;
  postMessage(message: unknown): void;
};

// Workers have it; the page's type library does not describe it.
declare const FileReaderSync: { new (): { readAsDataURL(blob: Blob): string } };

let canvas: OffscreenCanvas | null = null;

async function encode(frame: ImageBitmap): Promise<string> {
  if (!canvas || canvas.width !== frame.width || canvas.height !== frame.height) {
    canvas = new OffscreenCanvas(frame.width, frame.height);
  }
  // A canvas in memory: one the GPU backs is read back through the page's thread here,
  // which stalls the page for seconds.
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("no 2D context in the worker");
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(frame, 0, 0);
  frame.close();
  const blob = await canvas.convertToBlob({ type: "image/png" });
  const url = new FileReaderSync().readAsDataURL(blob);
  return url.slice(url.indexOf(",") + 1);
}

scope.onmessage = async (event) => {
  const { id, frame } = event.data;
  try {
    scope.postMessage({ id, base64: await encode(frame) });
  } catch (error) {
    scope.postMessage({ id, error: String(error) });
  }
};
