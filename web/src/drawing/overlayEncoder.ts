// Collects the overlay frames of one rasterisation without holding up the page: a few
// workers paint each frame's drawing layers or tracking rings and encode it as a PNG of
// its painted area; a frame that comes out the same as the one before becomes an empty
// text (the native side repeats the previous picture). Where no worker can encode, the
// page paints and encodes itself, one frame per task.

import type { RingPaint } from "../tracking/ringRenderer";
import type { FrameJob } from "./overlayPngWorker";
import type { Layer } from "./shapes/displayList";

type Reply = { id: number; base64?: string; error?: string };
type Job = { resolve: (text: string) => void; reject: (e: unknown) => void };
type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;

// Pictures reach a worker as bitmaps, each made once.
const bitmaps = new WeakMap<object, Promise<ImageBitmap>>();

function workerImage(source: CanvasImageSource): Promise<ImageBitmap> {
  if (source instanceof ImageBitmap) return Promise.resolve(source);
  let bitmap = bitmaps.get(source);
  if (!bitmap) {
    bitmap = createImageBitmap(source as ImageBitmapSource);
    bitmaps.set(source, bitmap);
  }
  return bitmap;
}

async function workerImages(layers: Layer[]): Promise<Layer[]> {
  return Promise.all(
    layers.map(async (layer) => {
      const shape = layer.shape;
      if (shape.type !== "image" || typeof shape.source === "string") return layer;
      return { ...layer, shape: { ...shape, source: await workerImage(shape.source) } };
    }),
  );
}

async function workerRings(rings: RingPaint[]): Promise<RingPaint[]> {
  return Promise.all(
    rings.map(async (ring) => {
      const crest = ring.look.crest;
      if (!crest) return ring;
      const image = await workerImage(crest.image);
      return { ...ring, look: { ...ring.look, crest: { ...crest, image } } };
    }),
  );
}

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

// Workers outlive one rasterisation by a while: a save right after another skips their
// start-up, and their code is already compiled hot.
const idleMs = 30000;

class WorkerPool {
  private workers: Worker[] = [];
  private jobs = new Map<number, Job>();
  private nextId = 0;
  private users = 0;
  private idle: ReturnType<typeof setTimeout> | null = null;
  private warmed: Promise<unknown> | null = null;
  broken = false;

  constructor(count: number) {
    for (let i = 0; i < count; i++) {
      const worker = new Worker(new URL("./overlayPngWorker.ts", import.meta.url), {
        type: "module",
      });
      worker.onmessage = (event: MessageEvent<Reply>) => this.answer(event.data);
      worker.onerror = (event) => {
        this.broken = true;
        this.failAll(event.message || "the frame encoder stopped");
      };
      this.workers.push(worker);
    }
  }

  encode(job: DistributiveOmit<FrameJob, "id">, worker?: number): Promise<string> {
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.jobs.set(id, { resolve, reject });
      this.workers[(worker ?? id) % this.workers.length].postMessage({ ...job, id });
    });
  }

  /** One empty frame of this size through every worker, once in the pool's life. */
  warm(width: number, height: number): Promise<unknown> {
    this.warmed ??= Promise.allSettled(
      this.workers.map((_, i) => this.encode({ layers: [], width, height }, i)),
    );
    return this.warmed;
  }

  get size(): number {
    return this.workers.length;
  }

  take(): void {
    this.users++;
    if (this.idle) clearTimeout(this.idle);
    this.idle = null;
  }

  release(onIdle: () => void): void {
    this.users = Math.max(0, this.users - 1);
    if (this.users > 0) return;
    if (this.broken) {
      this.close();
      onIdle();
      return;
    }
    this.idle = setTimeout(() => {
      this.close();
      onIdle();
    }, idleMs);
  }

  private close(): void {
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

let shared: WorkerPool | null = null;

function sharedPool(): WorkerPool | null {
  if (!workersUsable()) return null;
  if (shared && !shared.broken) return shared;
  try {
    shared = new WorkerPool(workerCount());
  } catch {
    shared = null;
  }
  return shared;
}

function releasePool(pool: WorkerPool): void {
  pool.release(() => {
    if (shared === pool) shared = null;
  });
}

// In browsers without idle callbacks, a moment after the current work.
function whenIdle(run: () => void): void {
  if (typeof requestIdleCallback === "function") requestIdleCallback(run, { timeout: 2000 });
  else setTimeout(run, 200);
}

let warming = false;

/**
 * Starts the frame workers while the page is idle, for a save that may soon need them:
 * the first full-size canvas a worker uses stalls the page once, and it is felt less now
 * than during a save. Counts as a use: the workers stay for the idle time after it.
 */
export function warmFrameWorkers(width: number, height: number): void {
  if (warming || !workersUsable() || !(width > 0 && height > 0)) return;
  warming = true;
  whenIdle(() => {
    warming = false;
    const pool = sharedPool();
    if (!pool) return;
    pool.take();
    void pool.warm(width, height).then(() => releasePool(pool));
  });
}

export class OverlayFrameSink {
  private frames: Promise<string>[] = [];
  private inFlight: Promise<string>[] = [];
  private pool: WorkerPool | null;
  private limit = 1;

  constructor() {
    this.pool = sharedPool();
    this.pool?.take();
    // Frames waiting for their encode are bounded: a 1080p frame is 8 MB.
    if (this.pool) this.limit = this.pool.size * 2;
  }

  /** Takes the canvas as it is now as the next frame, encoded by the page. */
  add(canvas: HTMLCanvasElement): Promise<void> {
    return this.push(Promise.resolve(base64Body(canvas.toDataURL("image/png"))));
  }

  /**
   * The next frame: these drawing layers on a clear `canvas`-sized picture, painted by a
   * worker; where there is none, on `canvas` by `paint`.
   */
  addLayers(layers: Layer[], canvas: HTMLCanvasElement, paint: () => void): Promise<void> {
    if (!this.pool) {
      paint();
      return this.add(canvas);
    }
    const { width, height } = canvas;
    return this.push(
      workerImages(layers).then((inWorker) =>
        this.pool!.encode({ layers: inWorker, width, height }),
      ),
    );
  }

  /** As `addLayers`, for tracking rings. */
  addRings(rings: RingPaint[], canvas: HTMLCanvasElement, paint: () => void): Promise<void> {
    if (!this.pool) {
      paint();
      return this.add(canvas);
    }
    const { width, height } = canvas;
    return this.push(
      workerRings(rings).then((inWorker) => this.pool!.encode({ rings: inWorker, width, height })),
    );
  }

  private async push(encoded: Promise<string>): Promise<void> {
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

  /** Lets the workers go; for every road out of a rasterisation. */
  close(): void {
    const pool = this.pool;
    this.pool = null;
    if (pool) releasePool(pool);
  }
}
