import { describe, expect, it } from "vitest";
import { clipWindowAround } from "../session/pauseSessionMath";
import { sampleThumbnailIndices, thumbnailSlotCount } from "../player/timelineMaths";
import {
  autoPanVelocity,
  capsuleFreezeSec,
  filmstripWindow,
  followRecordingStart,
  fractionOf,
  offersTimingPrompt,
  pannedStart,
  prefetchWindow,
  promptSeconds,
  shownWindow,
} from "./frameEditorMath";

describe("the frame editor's window", () => {
  it("shows the whole of a short video, with nowhere to pan", () => {
    const base = clipWindowAround(30, 60, 90);
    expect(base).toEqual({ windowStartSec: 0, windowEndSec: 60 });
    expect(shownWindow(null, base.windowStartSec, 60)).toEqual({ startSec: 0, endSec: 60 });
    expect(pannedStart(0, "right", 200, 1, 60)).toBe(0);
  });

  it("puts a pause at 10 s of a 10-minute video at 1/9 of the strip", () => {
    const base = clipWindowAround(10, 600, 90);
    const shown = shownWindow(null, base.windowStartSec, 600);
    expect(shown).toEqual({ startSec: 0, endSec: 90 });
    expect(fractionOf(10, shown)).toBeCloseTo(1 / 9);
    expect(fractionOf(-5, shown)).toBe(0);
  });

  it.each([
    [null, 37, { startSec: 37, endSec: 127 }],
    [29.9, 29.9, { startSec: 20, endSec: 110 }],
    [30, 30, { startSec: 40, endSec: 130 }],
    [595, 595, { startSec: 510, endSec: 600 }],
  ])("a pan start of %s gives the filmstrip window %o", (pan, shownStart, expected) => {
    expect(filmstripWindow(pan, shownStart, 600)).toEqual(expected);
  });

  it("prefetches 40 s ahead of the dragged bracket, within the video", () => {
    expect(prefetchWindow(100, "end", 600)).toEqual({ startSec: 140, endSec: 230 });
    expect(prefetchWindow(20, "start", 600)).toEqual({ startSec: 0, endSec: 90 });
    expect(prefetchWindow(500, "end", 600)).toEqual({ startSec: 510, endSec: 600 });
  });
});

describe("auto-pan", () => {
  it("speeds up with the time held and the distance beyond the strip", () => {
    // 100 px past the right side of a 214 px strip after 1 s.
    const pan = autoPanVelocity(100 + 214 + 100, 100, 214, 1);
    expect(pan?.direction).toBe("right");
    expect(pan?.speed).toBeCloseTo(
      (6 + 0.16 * 214) * (0.6 + 0.4 * Math.min(1, 100 / (0.375 * 214))),
    );
    expect(autoPanVelocity(0, 100, 214, 10)).toEqual({
      direction: "left",
      speed: 220 * (0.6 + 0.4 * 1),
    });
    expect(autoPanVelocity(200, 100, 214, 1)).toBeNull();
    expect(autoPanVelocity(50, 100, 0, 1)).toBeNull();
  });

  it("moves the window by speed x time, clamped to the video", () => {
    expect(pannedStart(100, "right", 40, 0.5, 600)).toBe(120);
    expect(pannedStart(10, "left", 40, 0.5, 600)).toBe(0);
  });
});

describe("capsule, prompts and following a recording", () => {
  it.each([
    [3, 50, 5],
    [3, -70, 0],
    [3, 10, 3],
  ])("dragging the capsule from %s s by %s px proposes %s s", (from, dx, sec) => {
    expect(Math.max(0, capsuleFreezeSec(from, dx))).toBe(sec);
  });

  it("offers the timing only when both sides are at most 30 s and writes it compactly", () => {
    expect(offersTimingPrompt(7.5, 8)).toBe(true);
    expect(offersTimingPrompt(31, 8)).toBe(false);
    expect([promptSeconds(7.5), promptSeconds(8), promptSeconds(7.04)]).toEqual([
      "7.5s",
      "8s",
      "7s",
    ]);
  });

  it("moves the window on once a recording comes within 13.5 s of its end", () => {
    const shown = { startSec: 0, endSec: 90 };
    expect(followRecordingStart(76, shown, 600)).toBeNull();
    expect(followRecordingStart(76.5, shown, 600)).toBe(22.5);
    expect(followRecordingStart(80, { startSec: 26, endSec: 116 }, 600)).toBeNull();
    expect(followRecordingStart(590, { startSec: 500, endSec: 590 }, 600)).toBe(510);
  });
});

describe("filmstrip cells", () => {
  it.each([
    [700, [0, 1, 3, 4, 6, 7, 9, 10, 12, 13]],
    [420, [0, 3, 5, 8, 10, 13]],
    [200, [0, 3, 7, 10, 13]],
  ])("a strip %s px wide shows frames %o of 14", (width, frames) => {
    expect(sampleThumbnailIndices(14, thumbnailSlotCount(width))).toEqual(frames);
  });
});
