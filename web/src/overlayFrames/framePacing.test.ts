import { describe, expect, it } from "vitest";
import { FramePacer, frameWorkerCount, lateTurnMs, promptTurnMs } from "./framePacing";

describe("frame pacing", () => {
  const late = lateTurnMs;
  const prompt = promptTurnMs - 1;
  const between = (lateTurnMs + promptTurnMs) / 2;
  it.each([
    ["prompt turns keep every worker busy", 4, [prompt, prompt], [4, 4]],
    ["each late turn halves, down to two frames", 12, [late, late, late, late], [6, 3, 2, 2]],
    ["prompt turns grow back one frame each", 8, [late, late, prompt, prompt], [4, 2, 3, 4]],
    ["turns neither late nor prompt hold the limit", 8, [late, between, between], [4, 4, 4]],
    ["never past the most", 3, [late, prompt, prompt, prompt], [2, 3, 3, 3]],
    ["one frame at least, with no workers", 0, [prompt, late], [1, 1]],
  ])("%s", (_, most, lags, limits) => {
    const pacer = new FramePacer(most);
    expect(
      lags.map((lag) => {
        pacer.turn(lag);
        return pacer.limit;
      }),
    ).toEqual(limits);
  });
});

describe("frame workers", () => {
  it.each([
    ["one processor: one worker", 1, 1],
    ["two processors: both cores paint", 2, 2],
    ["four processors", 4, 4],
    ["many processors: no more than six", 14, 6],
    ["no processor counted: still one", 0, 1],
  ])("%s", (_, processors, workers) => {
    expect(frameWorkerCount(processors)).toBe(workers);
  });
});
