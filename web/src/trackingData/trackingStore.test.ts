import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
let channel: ((message: unknown) => void) | null = null;
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  Channel: class {
    id = 1;
    constructor(onMessage: (message: unknown) => void) {
      channel = onMessage;
    }
  },
}));

import { useTrackingStore } from "./trackingStore";

const video = {
  width: 1920,
  height: 1080,
  fps: 25,
  durationSec: 60,
  rotated: false,
  decodeWidth: 960,
};
const detection = (frameTimeSec = 10) => ({
  method: "person-detected",
  box: { x: 0.4, y: 0.4, w: 0.05, h: 0.2 },
  frameTimeSec,
  ms: 30,
  video,
});
const store = () => useTrackingStore.getState();

beforeEach(async () => {
  invoke.mockReset().mockResolvedValue(undefined);
  await store().reset();
  invoke.mockReset().mockResolvedValue(undefined);
  await store().beginSession("/match.mp4");
});
afterEach(() => vi.useRealTimers());

const detectWith = (answer: unknown) =>
  invoke.mockImplementation(async (cmd: string) =>
    cmd === "tracking_detect" ? answer : undefined,
  );

describe("tracking selection", () => {
  it("refuses a second click while one is detecting, and a fifth object", async () => {
    let release: (v: unknown) => void = () => {};
    invoke.mockImplementation((cmd: string) =>
      cmd === "tracking_detect" ? new Promise((r) => (release = r)) : Promise.resolve(),
    );
    const first = store().addObjectFromClick({ timeSec: 10, click: { x: 0.42, y: 0.6 } });
    await expect(
      store().addObjectFromClick({ timeSec: 10, click: { x: 0.1, y: 0.1 } }),
    ).rejects.toBe("A detection is already in progress.");
    release(detection());
    await first;
    detectWith(detection());
    for (let i = 0; i < 3; i++)
      await store().addObjectFromClick({ timeSec: 10, click: { x: 0.42, y: 0.6 } });
    invoke.mockClear();
    await expect(
      store().addObjectFromClick({ timeSec: 10, click: { x: 0.42, y: 0.6 } }),
    ).rejects.toBe("At most 4 objects can be tracked at once.");
    expect(invoke).not.toHaveBeenCalled();
  });

  it("a reset during a detection fails that click and leaves nothing detecting", async () => {
    let release: (v: unknown) => void = () => {};
    invoke.mockImplementation((cmd: string) =>
      cmd === "tracking_detect" ? new Promise((r) => (release = r)) : Promise.resolve(),
    );
    const click = store().addObjectFromClick({ timeSec: 10, click: { x: 0.42, y: 0.6 } });
    await store().beginSession("/match.mp4");
    release(detection());
    await expect(click).rejects.toBe("Tracking was closed before the selection finished.");
    expect(store().detecting).toBe(0);
  });

  it.each([
    [10.002, false],
    [10.0005, true],
  ])("a second seed at %s joins the first: %s", async (time, accepted) => {
    detectWith(detection(10));
    await store().addObjectFromClick({ timeSec: 10, click: { x: 0.42, y: 0.6 } });
    detectWith(detection(time));
    const second = store().addObjectFromClick({ timeSec: time, click: { x: 0.42, y: 0.6 } });
    if (accepted) await expect(second).resolves.toBeTruthy();
    else
      await expect(second).rejects.toBe("All tracked objects must be selected on the same frame.");
  });

  it("puts the ring's feet where the user clicked", async () => {
    detectWith(detection());
    const object = await store().addObjectFromClick({ timeSec: 10, click: { x: 0.43, y: 0.62 } });
    const box = { ...object.seed.box, y: object.seed.box.y - 0.054 * object.seed.box.h };
    expect(box.y + box.h * (1 + object.feetRatio)).toBeCloseTo(0.62);
    expect(box.x + box.w * (0.5 + (object.feetDx ?? 0))).toBeCloseTo(0.43);
  });
});

describe("a tracking run", () => {
  async function startRun() {
    detectWith(detection());
    await store().addObjectFromClick({ timeSec: 10, click: { x: 0.42, y: 0.6 } });
    invoke.mockResolvedValue("track-x");
    await store().startTracking();
    return store().trackId!;
  }

  it("ends open objects where the tracker stopped when it crashes", async () => {
    const id = await startRun();
    const objectId = store().objects[0].id;
    channel!({
      event: "samples",
      id,
      samples: [{ o: objectId, t: 42.3, x: 0.4, y: 0.4, w: 0.05, h: 0.2, c: 0.9 }],
    });
    expect(store().trackedToSec).toBe(42.3);
    channel!({ event: "done", id, reason: "crashed", trackedToSec: null });
    expect(store().phase).toBe("stopped");
    expect(store().objects[0].endedAt).toEqual({ timeSec: 42.3, reason: "tracker-stopped" });
    // Events after done are ignored.
    channel!({
      event: "samples",
      id,
      samples: [{ o: objectId, t: 43, x: 0.4, y: 0.4, w: 0.05, h: 0.2, c: 0.9 }],
    });
    expect(store().trackedToSec).toBe(42.3);
  });

  it("samples of an ended object neither extend it nor move the tracked time", async () => {
    const id = await startRun();
    const objectId = store().objects[0].id;
    channel!({ event: "ended", id, object: objectId, timeSec: 11, reason: "clip-end" });
    channel!({
      event: "samples",
      id,
      samples: [{ o: objectId, t: 12, x: 0.4, y: 0.4, w: 0.05, h: 0.2, c: 0.9 }],
    });
    expect(store().objects[0].samples).toEqual([]);
    expect(store().trackedToSec).toBe(10);
  });

  it("sends the playhead at most every 250 ms, always the latest", async () => {
    await startRun();
    vi.useFakeTimers();
    invoke.mockClear();
    store().reportPlayhead(10);
    vi.advanceTimersByTime(50);
    store().reportPlayhead(10.05);
    vi.advanceTimersByTime(40);
    store().reportPlayhead(10.09);
    const sent = () =>
      invoke.mock.calls.filter((c) => c[0] === "tracking_playhead").map((c) => c[1].timeSec);
    expect(sent()).toEqual([10]);
    vi.advanceTimersByTime(200);
    expect(sent()).toEqual([10, 10.09]);
  });

  it("commits the run at the end frame, or refuses an end before the start", async () => {
    await startRun();
    channel!({ event: "done", id: store().trackId, reason: "all-ended", trackedToSec: 12 });
    store().beginEndAdjust(9);
    await expect(store().commitSegment()).rejects.toBe("Tracking must end after it starts.");
    expect(store().phase).toBe("stopped");
    store().setEndFrame(11);
    const committed = await store().commitSegment();
    expect(committed).toMatchObject({
      startSec: 10,
      endSec: 11,
      visual: { style: "segmented-rings-v3" },
    });
    expect(store()).toMatchObject({ phase: "idle", committed });
  });
});
