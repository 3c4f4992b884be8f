import { describe, expect, it } from "vitest";
import { trimPreviewCenterX } from "./Indicators";
import { fitBox } from "./stageHooks";
import {
  badgeCenterX,
  chooseTickStep,
  formatClock,
  fractionToTime,
  sampleThumbnailIndices,
  thumbnailSlotCount,
  tickTimes,
  timeToFraction,
} from "./timelineMaths";

describe("timeline maths", () => {
  it.each([
    ["timeToFraction mid", () => timeToFraction(30, 120), 0.25],
    ["timeToFraction past the end", () => timeToFraction(200, 120), 1],
    ["timeToFraction before the start", () => timeToFraction(-5, 120), 0],
    ["timeToFraction without a duration", () => timeToFraction(10, null), 0],
    ["fractionToTime mid", () => fractionToTime(0.5, 90), 45],
    ["fractionToTime past the end", () => fractionToTime(1.4, 90), 90],
    ["fractionToTime with duration 0", () => fractionToTime(0.5, 0), 0],
    ["tick step of a match on 900 px", () => chooseTickStep(5400, 900), 600],
    ["tick step beyond the table", () => chooseTickStep(200_000, 90), 201_600],
    ["tick step for a short clip", () => chooseTickStep(20, 900), 5],
    ["tick step without width", () => chooseTickStep(5400, 0), 5],
    ["tick step on the frame editor's spacing", () => chooseTickStep(90, 500, 50), 10],
    ["tick times", () => tickTimes(65, 30), [0, 30, 60]],
    ["tick times up to the end", () => tickTimes(60, 30), [0, 30, 60]],
    ["tick times without a step", () => tickTimes(60, 0), [0]],
    ["badge centre clamped left", () => badgeCenterX(0, 400, 60), 30],
    ["badge centre clamped right", () => badgeCenterX(1, 400, 60), 370],
    ["badge centre inside", () => badgeCenterX(0.5, 400, 60), 200],
    ["badge centre without width", () => badgeCenterX(0.5, 0, 60), undefined],
    ["slots for 420 px", () => thumbnailSlotCount(420), 6],
    ["slots for a narrow strip", () => thumbnailSlotCount(100), 5],
    ["slots for a wide strip", () => thumbnailSlotCount(2000), 10],
    ["slots without width", () => thumbnailSlotCount(0), 5],
    ["sampled indices", () => sampleThumbnailIndices(14, 5), [0, 3, 7, 10, 13]],
    ["all indices when few", () => sampleThumbnailIndices(3, 5), [0, 1, 2]],
    ["one slot", () => sampleThumbnailIndices(14, 1), [0]],
    ["no frames", () => sampleThumbnailIndices(0, 5), []],
    ["clock under a minute", () => formatClock(59.9), "00:59"],
    ["clock of an hour", () => formatClock(3600), "01:00:00"],
    ["clock of ten hours", () => formatClock(36_000), "10:00:00"],
    ["clock of a negative time", () => formatClock(-3), "00:00"],
    ["clock of NaN", () => formatClock(Number.NaN), "00:00"],
    ["clock of a match", () => formatClock(5423.7), "01:30:23"],
  ])("%s", (_name, compute, expected) => {
    expect(compute()).toEqual(expected);
  });
});

describe("stage geometry", () => {
  it.each([
    ["a 4:3 video in a wide viewport", [1600, 600, 4 / 3], { width: 800, height: 600 }],
    ["a 16:9 video in a tall viewport", [800, 900, 16 / 9], { width: 800, height: 450 }],
    ["no size yet", [0, 600, 16 / 9], null],
    ["no aspect", [800, 600, 0], null],
  ] as const)("%s", (_name, [width, height, aspect], expected) => {
    expect(fitBox(width, height, aspect)).toEqual(expected);
  });

  it.each([
    [0, 1000, 130],
    [0.5, 1000, 500],
    [1, 1000, 870],
  ])("the edge preview at %d of %d px is centred at %d px", (fraction, width, centre) => {
    expect(trimPreviewCenterX(fraction, width)).toBe(centre);
  });
});
