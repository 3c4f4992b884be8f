import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { base64Body, OverlayFrameSink } from "./overlayEncoder";

// A canvas whose PNG the test sets before each frame (this environment has no workers, so
// the page's own encoder is used).
function fakeCanvas() {
  let png = "";
  const canvas = { toDataURL: () => `data:image/png;base64,${png}` };
  return { canvas: canvas as unknown as HTMLCanvasElement, paint: (p: string) => (png = p) };
}

describe("overlay frame sink", () => {
  it("sends a still stretch once and every change again, in order", async () => {
    const { canvas, paint } = fakeCanvas();
    const sink = new OverlayFrameSink();
    for (const frame of ["A", "A", "A", "B", "B", "A"]) {
      paint(frame);
      await sink.add(canvas);
    }
    expect(await sink.finish()).toEqual(["A", "", "", "B", "", "A"]);
    sink.close();
  });

  it("compares a frame with the last picture sent, across frames known to repeat", async () => {
    const { canvas, paint } = fakeCanvas();
    const sink = new OverlayFrameSink();
    for (const frame of ["A", null, "A", "B", null, null, "A", "A"]) {
      if (frame === null) sink.repeat();
      else {
        paint(frame);
        await sink.add(canvas);
      }
    }
    expect(await sink.finish()).toEqual(["A", "", "", "B", "", "", "A", ""]);
    sink.close();
  });

  it("keeps the Base64 body of a data URL", () => {
    expect(base64Body("data:image/png;base64,iVBOR")).toBe("iVBOR");
    expect(base64Body("garbage")).toBe("");
  });
});

describe("frame workers", () => {
  // A stand-in worker: it answers each frame with the frame's width, or fails when told.
  class FakeWorker {
    static made: FakeWorker[] = [];
    terminated = false;
    onmessage: ((event: { data: unknown }) => void) | null = null;
    onerror: ((event: { message: string }) => void) | null = null;
    constructor() {
      FakeWorker.made.push(this);
    }
    postMessage(job: { id: number; width: number }) {
      void Promise.resolve().then(() => {
        if (job.width === 0) this.onerror?.({ message: "the worker stopped" });
        else this.onmessage?.({ data: { id: job.id, base64: `w${job.width}` } });
      });
    }
    terminate() {
      this.terminated = true;
    }
  }
  const canvas = (width: number) => ({ width, height: 4 }) as HTMLCanvasElement;
  const rasterise = async (width: number) => {
    const sink = new OverlayFrameSink();
    try {
      await sink.addLayers([], canvas(width), () => undefined);
      return await sink.finish();
    } finally {
      sink.close();
    }
  };

  beforeEach(() => {
    FakeWorker.made = [];
    vi.useFakeTimers();
    vi.stubGlobal("Worker", FakeWorker);
    vi.stubGlobal("OffscreenCanvas", class {});
    vi.stubGlobal("createImageBitmap", () => Promise.resolve({}));
  });

  afterEach(async () => {
    // Every test leaves the workers idle long enough to be ended.
    await vi.advanceTimersByTimeAsync(60000);
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("keeps its workers for the next rasterisation and ends them once idle", async () => {
    expect(await rasterise(5)).toEqual(["w5"]);
    const made = FakeWorker.made.length;
    expect(made).toBeGreaterThan(0);
    expect(await rasterise(6)).toEqual(["w6"]);
    expect(FakeWorker.made).toHaveLength(made);
    expect(FakeWorker.made.some((w) => w.terminated)).toBe(false);
    await vi.advanceTimersByTimeAsync(60000);
    expect(FakeWorker.made.every((w) => w.terminated)).toBe(true);
    expect(await rasterise(7)).toEqual(["w7"]);
    expect(FakeWorker.made).toHaveLength(2 * made);
  });

  it("fails the rasterisation a worker stopped in, and starts new workers after it", async () => {
    await expect(rasterise(0)).rejects.toThrow("the worker stopped");
    const made = FakeWorker.made.length;
    expect(FakeWorker.made.every((w) => w.terminated)).toBe(true);
    expect(await rasterise(5)).toEqual(["w5"]);
    expect(FakeWorker.made).toHaveLength(2 * made);
  });
});
