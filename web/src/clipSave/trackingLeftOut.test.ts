import { beforeEach, describe, expect, it, vi } from "vitest";

const saveClip = vi.hoisted(() => vi.fn(async () => {}));
vi.mock("./saveClip", () => ({ saveClip }));

import { idleSession, usePauseSessionStore } from "../session/pauseSessionStore";
import type { CommittedTracking } from "../trackingData/trackingModel";
import { useTrackingStore } from "../trackingData/trackingStore";
import {
  answerTrackingLeftOut,
  requestSaveClip,
  trackingLeftOut,
  useTrackingLeftOutStore,
} from "./trackingLeftOut";

const run = { sourcePath: "/m/match.mp4", startSec: 5, endSec: 9 } as CommittedTracking;

function prepare(clipStartSec: number, clipEndSec: number, committed: CommittedTracking | null) {
  usePauseSessionStore.setState({
    session: {
      ...idleSession(),
      status: "temporary",
      sourceRef: "/m/match.mp4",
      pausePointSec: clipStartSec + 1,
      clipStartSec,
      clipEndSec,
    },
  });
  useTrackingStore.setState({ committed });
}

beforeEach(() => {
  saveClip.mockClear();
  useTrackingLeftOutStore.setState({ asking: null });
});

describe("a committed tracking run and the clip's range", () => {
  it.each([
    { name: "a range that holds the run saves at once", range: [0, 10], run, asks: false },
    {
      name: "a range that holds part of the run saves that part",
      range: [8, 20],
      run,
      asks: false,
    },
    { name: "a range after the run asks first", range: [15, 25], run, asks: true },
    { name: "a range before the run asks first", range: [0, 4.9], run, asks: true },
    { name: "without a run nothing is asked", range: [15, 25], run: null, asks: false },
  ])("$name", async ({ range, run, asks }) => {
    prepare(range[0], range[1], run);
    expect(trackingLeftOut() !== null).toBe(asks);
    // The save ends a take where its press was made.
    expect(await requestSaveClip(5180)).toBe(!asks);
    expect(saveClip.mock.calls).toEqual(asks ? [] : [[5180]]);
    expect(useTrackingLeftOutStore.getState().asking).toEqual(
      asks ? { startSec: 5, endSec: 9 } : null,
    );
  });

  it.each([
    { answer: true, saves: 1 },
    { answer: false, saves: 0 },
  ])("the answer $answer closes the question and saves $saves time(s)", async (c) => {
    prepare(15, 25, run);
    await requestSaveClip(5180);
    await answerTrackingLeftOut(c.answer, 9400);
    // The answer's press is the one that saves.
    expect(saveClip.mock.calls).toEqual(c.answer ? [[9400]] : []);
    expect(useTrackingLeftOutStore.getState().asking).toBeNull();
    expect(useTrackingStore.getState().committed).toBe(run);
  });
});
