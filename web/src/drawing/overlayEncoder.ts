// Collects the painted overlay frames of one rasterisation without holding up the page:
// each frame is copied off the canvas as a bitmap and encoded by a few workers as a PNG of
// its painted area; a frame that comes out the same as the one before becomes an empty
// text (the native side repeats the previous picture). Where no worker can encode, the page does it itself,
// one frame per task.

type Reply = { id: number; base64?: string; error?: string };
type Job = { resolve: (text: string) => void; reject: (e: unknown) => void };

/** Lets the page paint and answer input before the next frame is made. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** The text after the first comma of a data URL, or "". */
export function base64Body(dataUrl: string): string {
  const comma = dataUrl.indexOf(",");
  return comma < 0 ? "" : dataUrl.slice(comma + 1);
}

const workersUsable = () =>
  typeof Worker === "function" &&
  typeof OffscreenCanvas === "function" &&
  typeof createImageBitmap === "function";

const workerCount = () =>
  Math.max(1, Math.min(4, (globalThis.navigator?.hardwareConcurrency ?? 2) - 1));

class WorkerPool {
  private workers: Worker[] = [];
  private jobs = new Map<number, Job>();
  private nextId = 0;

  constructor(count: number) {
    for (let i = 0; i < count; i++) {
      const worker = new Worker(new URL("./overlayPngWorker.ts", import.meta.url), {
        type: "module",
      });
      worker.onmessage = (event: MessageEvent<Reply>) => this.answer(event.data);
      worker.onerror = (event) => this.failAll(event.message || "the frame encoder stopped");
      this.workers.push(worker);
    }
  }

  encode(frame: ImageBitmap): Promise<string> {
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.jobs.set(id, { resolve, reject });
      this.workers[id % this.workers.length].postMessage({ id, frame }, [frame]);
    });
  }

  close(): void {
    for (const worker of this.workers) worker.terminate();
    this.workers = [];
    this.failAll("the frame encoder was closed");
  }

  private answer(reply: Reply): void {
    const job = this.jobs.get(reply.id);
    if (!job) return;
    this.jobs.delete(reply.id);
    if (reply.base64 !== undefined) job.resolve(reply.base64);
    else job.reject(new Error(reply.error));
  }

  private failAll(why: string): void {
    const left = [...this.jobs.values()];
    this.jobs.clear();
    for (const job of left) job.reject(new Error(why));
  }
}

export class OverlayFrameSink {
  private frames: Promise<string>[] = [];
  private inFlight: Promise<string>[] = [];
  private pool: WorkerPool | null = null;
  private limit = 1;

  constructor() {
    if (!workersUsable()) return;
    try {
      const count = workerCount();
      this.pool = new WorkerPool(count);
      // Frames waiting for their encode are bounded: a 1080p frame is 8 MB.
      this.limit = count * 2;
    } catch {
      this.pool = null;
    }
  }

  /** Takes the canvas as it is now as the next frame. */
  async add(canvas: HTMLCanvasElement): Promise<void> {
    const encoded = this.pool
      ? createImageBitmap(canvas).then((frame) => this.pool!.encode(frame))
      : Promise.resolve(base64Body(canvas.toDataURL("image/png")));
    // Caught here so a failure is answered once, by finish().
    encoded.catch(() => undefined);
    this.frames.push(encoded);
    this.inFlight.push(encoded);
    if (this.inFlight.length >= this.limit) await this.inFlight.shift()!.catch(() => undefined);
  }

  /** The next frame is the picture of the one before, known without painting it. */
  repeat(): void {
    this.frames.push(Promise.resolve(""));
  }

  /** Every frame's text in order: Base64 PNG, or "" for a repeat of the frame before. */
  async finish(): Promise<string[]> {
    const texts = await Promise.all(this.frames);
    let shown = "";
    return texts.map((text, i) => {
      if (i === 0 || text !== "") {
        const repeated = i > 0 && text === shown;
        shown = text;
        return repeated ? "" : text;
      }
      return "";
    });
  }

  /** Ends the workers; for every road out of a rasterisation. */
  close(): void {
    this.pool?.close();
  }
}
