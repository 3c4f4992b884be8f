import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.hoisted(() => vi.fn(async (..._: unknown[]): Promise<unknown> => undefined));
vi.mock("../base/bridge", () => ({ invoke, shellService: vi.fn(), listen: () => () => {} }));

import { useVideoSessionStore } from "../session/videoSessionStore";
import type { CommittedTracking } from "../trackingData/trackingModel";
import { useTrackingStore } from "../trackingData/trackingStore";
import type { DrawingElement } from "../session/drawingModel";
import { useDrawingStore } from "../session/drawingStore";
import { warmFrameWorkersForSaves } from "./frameWorkerWarmup";
import { base64Body, OverlayFrameSink, warmFrameWorkers } from "./overlayEncoder";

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
    expect((await sink.finish()).framesBase64).toEqual(["A", "", "", "B", "", "A"]);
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
    expect((await sink.finish()).framesBase64).toEqual(["A", "", "", "B", "", "", "A", ""]);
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
    // While holding, frames wait to be answered until the test lets them go; `painting`
    // notes how many were waiting each time a frame was handed out.
    static holding = false;
    static held: (() => void)[] = [];
    static painting: number[] = [];
    terminated = false;
    sizes: string[] = [];
    onmessage: ((event: { data: unknown }) => void) | null = null;
    onerror: ((event: { message: string }) => void) | null = null;
    constructor() {
      FakeWorker.made.push(this);
    }
    postMessage(job: { id: number; width: number; height: number; bytes?: boolean }) {
      this.sizes.push(`${job.width}x${job.height}`);
      const reply = () => {
        if (job.width === 0) this.onerror?.({ message: "the worker stopped" });
        else if (job.bytes)
          this.onmessage?.({ data: { id: job.id, png: new Uint8Array([job.width, 1, 2]) } });
        else this.onmessage?.({ data: { id: job.id, base64: `w${job.width}` } });
      };
      if (!FakeWorker.holding) void Promise.resolve().then(reply);
      else {
        FakeWorker.held.push(reply);
        FakeWorker.painting.push(FakeWorker.held.length);
      }
    }
    terminate() {
      this.terminated = true;
    }
  }
  const canvas = (width: number) => ({ width, height: 4 }) as HTMLCanvasElement;
  const rasterise = async (width: number) => {
    const sink = new OverlayFrameSink();
    try {
      await sink.addParts([], canvas(width), () => undefined);
      return (await sink.finish()).framesBase64;
    } finally {
      sink.close();
    }
  };

  beforeEach(() => {
    FakeWorker.made = [];
    FakeWorker.holding = false;
    FakeWorker.held = [];
    FakeWorker.painting = [];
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

  it("asks once for each worker's thread to yield to the page", async () => {
    invoke.mockClear();
    await rasterise(5);
    await rasterise(6);
    const asked = invoke.mock.calls.filter(([cmd]) => cmd === "lower_worker_priority");
    const answered = FakeWorker.made.filter((w) => w.sizes.length > 0);
    expect(answered.length).toBeGreaterThan(0);
    expect(asked).toHaveLength(answered.length);
  });

  describe("paced by the page's turns", () => {
    // Two workers: four frames at most in them at once.
    beforeEach(() => {
      window.__quorvaneProcessors = 2;
      FakeWorker.holding = true;
    });
    afterEach(() => {
      delete window.__quorvaneProcessors;
      vi.restoreAllMocks();
    });

    // Each frame is handed out, then the page takes a turn that comes `lag` ms late; a
    // waiting frame is answered only when the sink waits for it.
    const pacedRasterise = async (lags: number[]) => {
      let clock = 0;
      let lag = 0;
      let asking = true;
      vi.spyOn(performance, "now").mockImplementation(() => {
        if (!asking) clock += lag;
        asking = !asking;
        return clock;
      });
      const sink = new OverlayFrameSink();
      try {
        for (const next of lags) {
          let added = false;
          void sink.addParts([], canvas(5), () => undefined).then(() => (added = true));
          for (let i = 0; i < 20; i++) await Promise.resolve();
          while (!added) {
            FakeWorker.held.shift()!();
            for (let i = 0; i < 20; i++) await Promise.resolve();
          }
          lag = next;
          await sink.nextTurn();
        }
        FakeWorker.holding = false;
        for (const reply of FakeWorker.held.splice(0)) reply();
        return (await sink.finish()).framesBase64;
      } finally {
        sink.close();
      }
    };

    it.each([
      ["prompt turns keep both workers busy", [0, 0, 0, 0, 0, 0], [1, 2, 3, 4, 4, 4]],
      ["late turns hand out two frames at a time", [900, 900, 900, 900, 900], [1, 2, 2, 2, 2]],
      [
        "prompt turns after late ones take more again",
        [900, 900, 900, 0, 0, 0],
        [1, 2, 2, 2, 3, 4],
      ],
    ])("%s", async (_, lags, painting) => {
      const frames = await pacedRasterise(lags);
      expect(FakeWorker.painting).toEqual(painting);
      expect(frames).toEqual(["w5", ...lags.slice(1).map(() => "")]);
    });
  });

  describe("sending the frames to an upload", () => {
    const posted: { url: string; body: number[] }[] = [];
    let refused = "";
    beforeEach(() => {
      posted.length = 0;
      refused = "";
      window.__quorvaneLocalFiles = { baseUrl: "http://127.0.0.1:9/token" };
      invoke.mockImplementation(async (cmd: unknown) =>
        cmd === "begin_overlay_upload" ? { uploadId: "u1" } : undefined,
      );
      vi.stubGlobal("fetch", async (url: string, init: { method: string; body: Uint8Array }) => {
        expect(init.method).toBe("POST");
        posted.push({ url, body: [...init.body] });
        return { ok: !url.endsWith(`/${refused}`) };
      });
    });
    afterEach(() => {
      delete window.__quorvaneLocalFiles;
      invoke.mockReset();
    });

    // Widths stand for pictures (the stand-in's bytes follow the width); null is a frame
    // known to repeat the one before.
    const uploadRasterise = async (widths: (number | null)[]) => {
      const sink = new OverlayFrameSink();
      try {
        await sink.uploadFrames();
        for (const width of widths) {
          if (width === null) sink.repeat();
          else await sink.addParts([], canvas(width), () => undefined);
        }
        return await sink.finish();
      } finally {
        sink.close();
      }
    };

    it("sends each changed picture once, in order, and names only the upload", async () => {
      const frames = await uploadRasterise([5, 5, 6, null, 6, 5]);
      expect(frames).toEqual({
        framesBase64: [],
        uploaded: { uploadId: "u1", frames: ["0", "", "2", "", "", "5"] },
      });
      expect(posted).toEqual([
        { url: "http://127.0.0.1:9/token/overlay-upload/u1/0", body: [5, 1, 2] },
        { url: "http://127.0.0.1:9/token/overlay-upload/u1/2", body: [6, 1, 2] },
        { url: "http://127.0.0.1:9/token/overlay-upload/u1/5", body: [5, 1, 2] },
      ]);
      expect(invoke).not.toHaveBeenCalledWith("end_overlay_upload", expect.anything());
    });

    it("says the upload failed when a frame is refused, and lets the upload go", async () => {
      refused = "2";
      const frames = await uploadRasterise([5, 5, 6, 7]);
      expect(frames).toEqual({ framesBase64: [], uploadFailed: true });
      expect(invoke).toHaveBeenCalledWith("end_overlay_upload", { uploadId: "u1" });
    });

    it("fails with the frame that failed, and lets the upload go", async () => {
      await expect(uploadRasterise([5, 0, 6])).rejects.toThrow("the worker stopped");
      expect(invoke).toHaveBeenCalledWith("end_overlay_upload", { uploadId: "u1" });
    });

    it("keeps the texts where no upload begins", async () => {
      invoke.mockRejectedValue("Overlay uploads are not available.");
      expect(await uploadRasterise([5, 6])).toEqual({ framesBase64: ["w5", "w6"] });
      expect(posted).toEqual([]);
    });
  });

  describe("started ahead of a save", () => {
    const live = () => FakeWorker.made.filter((w) => !w.terminated);
    const sizes = () => FakeWorker.made.map((w) => w.sizes.join(" "));
    const element = { id: "e1", kind: "ellipse" } as unknown as DrawingElement;
    const run = { video: { width: 1280, height: 720 } } as unknown as CommittedTracking;
    warmFrameWorkersForSaves();

    afterEach(() => {
      useDrawingStore.setState({ elements: [] });
      useTrackingStore.setState({ committed: null });
    });

    it("paints one full-size frame in every worker while idle, and ends them once idle after it", async () => {
      warmFrameWorkers(1920, 1080);
      warmFrameWorkers(1920, 1080);
      expect(FakeWorker.made).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1000);
      expect(FakeWorker.made.length).toBeGreaterThan(0);
      expect(sizes().every((s) => s === "1920x1080")).toBe(true);
      // The warm-up is a use: the idle time runs from its end.
      await vi.advanceTimersByTimeAsync(29000);
      expect(live()).toHaveLength(FakeWorker.made.length);
      await vi.advanceTimersByTimeAsync(2000);
      expect(live()).toHaveLength(0);
    });

    it("is found by the save, which ends no worker it did not start", async () => {
      warmFrameWorkers(1920, 1080);
      await vi.advanceTimersByTimeAsync(1000);
      const made = FakeWorker.made.length;
      expect(await rasterise(1920)).toEqual(["w1920"]);
      expect(FakeWorker.made).toHaveLength(made);
      expect(live()).toHaveLength(made);
    });

    it("keeps warm workers for a save begun while it runs, and warms them only once", async () => {
      warmFrameWorkers(1920, 1080);
      await vi.advanceTimersByTimeAsync(1000);
      const sink = new OverlayFrameSink();
      warmFrameWorkers(1920, 1080);
      await vi.advanceTimersByTimeAsync(60000);
      expect(live()).toHaveLength(FakeWorker.made.length);
      await sink.addParts([], canvas(8), () => undefined);
      expect((await sink.finish()).framesBase64).toEqual(["w8"]);
      sink.close();
      const frames = FakeWorker.made.flatMap((w) => w.sizes);
      expect(frames.filter((s) => s === "1920x1080")).toHaveLength(FakeWorker.made.length);
      expect(frames.filter((s) => s === "8x4")).toHaveLength(1);
    });

    it.each([
      ["nothing drawn or tracked", () => useDrawingStore.setState({ selectedElementId: null }), []],
      ["a drawn pause", () => useDrawingStore.setState({ elements: [element] }), ["1920x1080"]],
      [
        "a committed tracking run",
        () => useTrackingStore.setState({ committed: run }),
        ["1280x720"],
      ],
    ])("with %s, starts workers for it alone", async (_, change, warmed) => {
      useVideoSessionStore.setState({
        video: { ...useVideoSessionStore.getState().video, width: 1920, height: 1080 },
      });
      change();
      await vi.advanceTimersByTimeAsync(1000);
      expect([...new Set(sizes())]).toEqual(warmed);
    });
  });
});
