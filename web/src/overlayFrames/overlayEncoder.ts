// Collects the overlay frames of one rasterisation without holding up the page: a few
// workers paint each frame's drawing parts or tracking rings and encode it as a PNG of
// its painted area; a frame that comes out the same as the one before is not sent again
// (the native side repeats the previous picture). With an upload, the workers hand each
// PNG's bytes over and the page sends them to the upload as they come, in order, keeping
// none; else the frames go as Base64 texts, and when the upload fails they are made again
// as texts. Where no worker can encode, the
// page paints and encodes itself, one frame per task.

import type { RingPaint } from "./ringRenderer";
import { base64Of } from "./overlayPng";
import type { FrameJob } from "./overlayPngWorker";
import {
  beginOverlayUpload,
  endOverlayUpload,
  type UploadedFrames,
  uploadOverlayFrame,
} from "../base/overlayUpload";
import { usableProcessors } from "../base/processors";
import { lowerWorkerPriority } from "../base/workerPriority";
import { FramePacer, frameWorkerCount } from "./framePacing";
import type { FramePart } from "./heldRuns";
import type { Layer } from "./shapes/displayList";

type Reply = { id: number; base64?: string; png?: Uint8Array<ArrayBuffer>; error?: string };
// A frame as it comes out: its PNG's bytes or Base64 text; "" repeats the one before.
type Frame = string | Uint8Array<ArrayBuffer>;
type Job = { resolve: (frame: Frame) => void; reject: (e: unknown) => void };

/**
 * The frames of one rasterisation: uploaded, or their texts (empty when uploaded); none
 * when the upload lost a frame, which the page no longer holds, so they are made again.
 */
export type CollectedFrames = {
  framesBase64: string[];
  uploaded?: UploadedFrames;
  uploadFailed?: boolean;
};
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

const workerParts = (parts: FramePart[]): Promise<FramePart[]> =>
  Promise.all(parts.map(async (part) => ({ ...part, layers: await workerImages(part.layers) })));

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

// Workers outlive one rasterisation by a while: a save right after another skips their
// start-up, and their code is already compiled hot.
const idleMs = 30000;

class WorkerPool {
  private workers: Worker[] = [];
  private answered = new Set<Worker>();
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
      worker.onmessage = (event: MessageEvent<Reply>) => {
        this.lowerOnce(worker);
        this.answer(event.data);
      };
      worker.onerror = (event) => {
        this.broken = true;
        this.failAll(event.message || "the frame encoder stopped");
      };
      this.workers.push(worker);
    }
  }

  encode(job: DistributiveOmit<FrameJob, "id">, worker?: number): Promise<Frame> {
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.jobs.set(id, { resolve, reject });
      this.workers[(worker ?? id) % this.workers.length].postMessage({ ...job, id });
    });
  }

  /** One empty frame of this size through every worker, once in the pool's life. */
  warm(width: number, height: number): Promise<unknown> {
    this.warmed ??= Promise.allSettled(
      this.workers.map((_, i) => this.encode({ parts: [], width, height }, i)),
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

  // A worker's thread surely runs once it has answered: from then on it yields to the page.
  private lowerOnce(worker: Worker): void {
    if (this.answered.has(worker)) return;
    this.answered.add(worker);
    lowerWorkerPriority();
  }

  private answer(reply: Reply): void {
    const job = this.jobs.get(reply.id);
    if (!job) return;
    this.jobs.delete(reply.id);
    if (reply.png !== undefined) job.resolve(reply.png);
    else if (reply.base64 !== undefined) job.resolve(reply.base64);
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
    shared = new WorkerPool(frameWorkerCount(usableProcessors()));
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

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// Frames sent to an upload at once, as many as the engine's connections to one host (six);
// the rest wait, in order.
const sendsAtOnce = 6;

// Sends the frames of one rasterisation to its upload in order, each distinct frame once.
// A frame is let go once it is sent: a long run's pictures would otherwise all stay in the
// page until the save.
class FrameUpload {
  private names: string[] = [];
  private last: Uint8Array<ArrayBuffer> | null = null;
  private broken: { error: unknown } | null = null;
  private queue: Promise<void> = Promise.resolve();
  private sending: Promise<boolean>[] = [];
  private failed = false;

  constructor(readonly uploadId: string) {}

  /** The next frame, once every frame before it has been taken. */
  take(frame: Promise<Frame>): void {
    const index = this.names.length;
    this.names.push("");
    this.queue = this.queue.then(async () => {
      // A frame that failed fails the rasterisation, in `finish`.
      const png = await frame.catch((error: unknown) => {
        this.broken ??= { error };
        return null;
      });
      if (png === null || typeof png === "string") return;
      if (this.last && sameBytes(png, this.last)) return;
      this.last = png;
      this.names[index] = String(index);
      if (this.failed || this.broken) return;
      if (this.sending.length >= sendsAtOnce) {
        if (!(await this.sending.shift()!)) this.failed = true;
      }
      this.sending.push(uploadOverlayFrame(this.uploadId, String(index), png));
    });
  }

  /** The upload's frames, or that one did not arrive; throws what failed a frame. */
  async finish(): Promise<CollectedFrames> {
    await this.queue;
    const sent = await Promise.all(this.sending);
    if (!this.broken && !this.failed && sent.every(Boolean)) {
      return { framesBase64: [], uploaded: { uploadId: this.uploadId, frames: this.names } };
    }
    endOverlayUpload(this.uploadId);
    if (this.broken) throw this.broken.error;
    return { framesBase64: [], uploadFailed: true };
  }
}

export class OverlayFrameSink {
  private frames: Promise<Frame>[] = [];
  private inFlight: Promise<Frame>[] = [];
  private pool: WorkerPool | null;
  private upload: FrameUpload | null = null;
  private pacer: FramePacer;

  constructor() {
    this.pool = sharedPool();
    this.pool?.take();
    // Frames waiting for their encode are bounded: a 1080p frame is 8 MB.
    this.pacer = new FramePacer(this.pool ? this.pool.size * 2 : 1);
  }

  /**
   * Sends the frames that workers make to a new upload; without workers, or when no
   * upload can begin, they stay texts. Called before the first frame.
   */
  async uploadFrames(): Promise<void> {
    if (!this.pool) return;
    const uploadId = await beginOverlayUpload();
    if (uploadId) this.upload = new FrameUpload(uploadId);
  }

  /** Takes the canvas as it is now as the next frame, encoded by the page. */
  add(canvas: HTMLCanvasElement): Promise<void> {
    const text = base64Body(canvas.toDataURL("image/png"));
    return this.push(() => Promise.resolve(text));
  }

  /**
   * The next frame: these parts of a drawing on a clear `canvas`-sized picture, painted by
   * a worker; where there is none, on `canvas` by `paint`.
   */
  addParts(parts: FramePart[], canvas: HTMLCanvasElement, paint: () => void): Promise<void> {
    if (!this.pool) {
      paint();
      return this.add(canvas);
    }
    const { width, height } = canvas;
    const bytes = this.upload !== null;
    return this.push(() =>
      workerParts(parts).then((inWorker) =>
        this.pool!.encode({ parts: inWorker, width, height, bytes }),
      ),
    );
  }

  /** As `addParts`, for tracking rings. */
  addRings(rings: RingPaint[], canvas: HTMLCanvasElement, paint: () => void): Promise<void> {
    if (!this.pool) {
      paint();
      return this.add(canvas);
    }
    const { width, height } = canvas;
    const bytes = this.upload !== null;
    return this.push(() =>
      workerRings(rings).then((inWorker) =>
        this.pool!.encode({ rings: inWorker, width, height, bytes }),
      ),
    );
  }

  // The frame is handed out once fewer than the pacer's limit are being made.
  private async push(encode: () => Promise<Frame>): Promise<void> {
    while (this.inFlight.length >= this.pacer.limit) {
      await this.inFlight.shift()!.catch(() => undefined);
    }
    const encoded = encode();
    // Caught here so a failure is answered once, by finish().
    encoded.catch(() => undefined);
    if (this.upload) this.upload.take(encoded);
    else this.frames.push(encoded);
    this.inFlight.push(encoded);
  }

  /** Lets the page paint and answer input before the next frame; paces the workers by how late that turn came. */
  async nextTurn(): Promise<void> {
    const asked = performance.now();
    await nextTask();
    this.pacer.turn(performance.now() - asked);
  }

  /** The next frame is the picture of the one before, known without painting it. */
  repeat(): void {
    const same = Promise.resolve("");
    if (this.upload) this.upload.take(same);
    else this.frames.push(same);
  }

  /**
   * Every frame in order, uploaded or as texts: Base64 PNG, or "" for a repeat of the
   * frame before.
   */
  async finish(): Promise<CollectedFrames> {
    if (this.upload) return this.upload.finish();
    const frames = await Promise.all(this.frames);
    let shown = "";
    const texts = frames.map((frame, i) => {
      const text = typeof frame === "string" ? frame : base64Of(frame);
      if (i === 0 || text !== "") {
        const repeated = i > 0 && text === shown;
        shown = text;
        return repeated ? "" : text;
      }
      return "";
    });
    return { framesBase64: texts };
  }

  /** Lets the workers go; for every road out of a rasterisation. */
  close(): void {
    const pool = this.pool;
    this.pool = null;
    if (pool) releasePool(pool);
  }
}
