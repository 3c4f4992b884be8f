import { describe, expect, it } from "vitest";
import {
  clipPausePoints,
  freezeAtDrawingPoint,
  freezeCountdown,
  pausePointAt,
  pauseWindow,
  resumeAfterPauseDeletion,
} from "./pausePoints";

const clip = {
  clipPausePointSec: 4,
  freezeDurationSec: 3,
  drawingEvents: [
    { id: "a", timestampSec: 10, freezeDurationSec: 0 },
    { id: "b", timestampSec: 12, freezeDurationSec: 2 },
  ],
};

describe("pause points", () => {
  it("lists the pauses with a freeze and finds the one under the playhead", () => {
    expect(clipPausePoints(clip)).toEqual([
      { timestampSec: 4, freezeDurationSec: 3 },
      { timestampSec: 12, freezeDurationSec: 2 },
    ]);
    expect(pausePointAt(clip, 7)).toBeNull();
    expect(pausePointAt(clip, 6.99)).toEqual({ timestampSec: 4, freezeDurationSec: 3 });
  });

  it("a drawing 0.06 s away from every pause gets the default freeze", () => {
    expect(freezeAtDrawingPoint(clip, 12.04)).toBe(2);
    expect(freezeAtDrawingPoint(clip, 12.06)).toBe(3);
  });

  it.each([
    [1, 0.99, []],
    [2, 1.5, [1]],
    [5, 4.5, [2, 1]],
    [5, 2.5, [4, 3]],
  ])("a %s s pause at %s s shows %j", (duration, t, shown) => {
    const numbers = freezeCountdown(pauseWindow(0, duration)!, t);
    expect(numbers.map((n) => n.remaining)).toEqual(shown);
    if (numbers.length)
      expect(numbers.filter((n) => n.isCurrent).map((n) => n.remaining)).toEqual([shown.at(-1)]);
  });

  it.each([
    [11.5, 10],
    [14, 11],
    [8, 8],
  ])("deleting a 3 s pause at 10 s with the playhead at %s resumes at %s", (current, resume) =>
    expect(resumeAfterPauseDeletion(current, { timestampSec: 10, freezeDurationSec: 3 }, 20)).toBe(
      resume,
    ),
  );

  it("a window needs a length", () => expect(pauseWindow(3, 0)).toBeNull());
});
