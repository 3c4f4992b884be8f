import { describe, expect, it } from "vitest";
import { compressPeaks, samplePeaks, stripLayout, waveformBarHeightPercent } from "./waveformMath";

describe("waveform reduction", () => {
  it("keeps the maxima of a known signal", () => {
    // A 1 Hz sine sampled 100 times a second for 3 s, with a spike at 1.5 s.
    const levels = Array.from(
      { length: 300 },
      (_, i) => Math.abs(Math.sin((2 * Math.PI * i) / 100)) * 0.5,
    );
    levels[150] = 0.9;
    const bars = compressPeaks(levels, 6);
    expect(bars).toHaveLength(6);
    expect(bars.map((b) => Number(b.toFixed(3)))).toEqual([0.5, 0.5, 0.5, 0.9, 0.5, 0.5]);
    expect(compressPeaks([0.1, 0.2], 180)).toEqual([0.1, 0.2]);
  });

  it("reduces decoded samples to at most 180 peaks of their absolute values", () => {
    const samples = Float32Array.from({ length: 18000 }, (_, i) => (i % 100 === 50 ? -0.8 : 0.1));
    const peaks = samplePeaks(samples);
    expect(peaks).toHaveLength(180);
    expect(new Set(peaks.map((p) => p.toFixed(2)))).toEqual(new Set(["0.80"]));
    expect(samplePeaks(Float32Array.from([0.5, -2]))).toEqual([0.5, 1]);
  });

  it.each([
    [0, 6],
    [1, 94],
    [0.25, 50],
    [-1, 6],
    [3, 94],
  ])("a level of %s stands %s %% high", (level, percent) => {
    expect(waveformBarHeightPercent(level)).toBeCloseTo(percent);
  });
});

describe("the voice strip", () => {
  const levels = (n: number, value = 0.5) => new Array<number>(n).fill(value);

  it("fills in proportion to a short take and shows the last 30 s of a long one", () => {
    expect(stripLayout(15, levels(900), 300).fillPercent).toBe(50);
    const long = stripLayout(45, [...levels(2000, 0.9), ...levels(700, 0.2)], 300);
    expect(long.fillPercent).toBe(100);
    expect(long.bars).toHaveLength(100);
    // Loud until 33.3 s: in the window 15..45 s that is 18.3 s, 62 bars of 0.3 s.
    expect(long.bars.filter((b) => b === 0.9)).toHaveLength(62);
    expect(long.bars.at(-1)).toBe(0.2);
  });

  it("draws 180 bars before the track is measured and nothing for an empty take", () => {
    expect(stripLayout(30, levels(1800), null).bars).toHaveLength(180);
    expect(stripLayout(0, [], 300)).toEqual({ fillPercent: 0, bars: [] });
  });
});
