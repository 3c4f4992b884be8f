import { describe, expect, it } from "vitest";
import { testClip } from "../libraryData/testClips";
import type { VoiceTarget } from "../session/voiceStore";
import {
  pauseFrameSec,
  showsPause,
  attachedVoices,
  indicatedPause,
  isPauseLengthChange,
  mayOfferPauseDelete,
  pauseLengthAt,
  pauseSegments,
  visibleNarrations,
  type PauseDeleteContext,
} from "./clipTimelineModel";

const clip = testClip("c1", "Clip", {
  durationSec: 60,
  clipPausePointSec: 12,
  freezeDurationSec: 3,
  mainPauseVoice: { assetRef: "main.m4a", durationSec: 3 },
  drawingEvents: [
    { id: "e1", timestampSec: 40, freezeDurationSec: 0 },
    {
      id: "e2",
      timestampSec: 50,
      freezeDurationSec: 2,
      voice: { assetRef: "e2.m4a", durationSec: 2 },
    },
  ],
  movingVideoNarrations: [{ id: "n1", assetRef: "n1.m4a", startSec: 20, durationSec: 5 }],
});
const target = (patch: Partial<VoiceTarget>): VoiceTarget => ({
  kind: "saved-clip",
  clipId: "c1",
  recordingMode: "still",
  timestampSec: 12,
  durationSec: 3,
  existingVoice: null,
  existingNarrationId: null,
  ...patch,
});

describe("the saved clip's timeline", () => {
  it("draws only pauses that freeze", () => {
    expect(pauseSegments(clip)).toEqual([
      { startSec: 12, endSec: 15, durationSec: 3 },
      { startSec: 50, endSec: 52, durationSec: 2 },
    ]);
  });

  it("indicates the pause under the playhead, end excluded", () => {
    const segments = pauseSegments(clip);
    expect(indicatedPause(segments, 13, 60)).toEqual({
      timestampSec: 12,
      oldDurationSec: 3,
      clipDurationBeforeEditSec: 60,
    });
    expect(indicatedPause(segments, 15, 60)).toBeNull();
  });

  it("hides the voice and the narration a running take replaces", () => {
    expect(attachedVoices(clip, "idle", null).map((v) => v.assetRef)).toEqual([
      "main.m4a",
      "e2.m4a",
    ]);
    expect(attachedVoices(clip, "recording", target({})).map((v) => v.assetRef)).toEqual([
      "e2.m4a",
    ]);
    expect(visibleNarrations(clip, target({ existingNarrationId: "n1" }))).toEqual([]);
    expect(visibleNarrations(clip, null)).toHaveLength(1);
  });
});

describe("dragging a pause's end", () => {
  const pause = { timestampSec: 12, oldDurationSec: 3, clipDurationBeforeEditSec: 60 };

  it.each([
    [15.04, 3.04, false],
    [18.5, 6.5, true],
    [80, 60, true],
    [11, 1, true],
    [15.06, 3.06, true],
  ])("a pointer at %s s proposes %s s (a change: %s)", (at, length, change) => {
    expect(pauseLengthAt(at, pause)).toBeCloseTo(length);
    expect(isPauseLengthChange(pauseLengthAt(at, pause), pause)).toBe(change);
  });
});

describe("a segment's delete icon", () => {
  const segment = { startSec: 12, endSec: 15, durationSec: 3 };
  const context: PauseDeleteContext = {
    maySelect: true,
    editPending: false,
    shownPauseStartSec: null,
    currentTimeSec: 30,
    voiceTargetStartSec: null,
    countdownShowing: false,
  };

  it.each([
    [{}, true],
    [{ maySelect: false }, false],
    [{ editPending: true }, false],
    [{ shownPauseStartSec: 12 }, false],
    [{ shownPauseStartSec: 50 }, true],
    [{ currentTimeSec: 13 }, false],
    [{ currentTimeSec: 15 }, true],
    [{ voiceTargetStartSec: 12 }, false],
    [{ countdownShowing: true }, false],
  ])("with %o is offered: %s", (patch, offered) => {
    expect(mayOfferPauseDelete(segment, { ...context, ...patch })).toBe(offered);
  });
});

describe("where a selected pause is seen", () => {
  it.each([
    { name: "a start the render rounds up", start: 7.676, seek: 7.7, before: 7.676 },
    { name: "a start the render rounds down", start: 7.61, seek: 7.62, before: 7.59 },
    { name: "a start on a frame", start: 2, seek: 2.02, before: 1.99 },
    { name: "a pause at the clip's start", start: 0, seek: 0.02, before: null },
  ])("$name", ({ start, seek, before }) => {
    const segment = { startSec: start, endSec: start + 3, durationSec: 3 };
    expect(pauseFrameSec(start, 25)).toBeCloseTo(seek, 9);
    expect(showsPause(segment, pauseFrameSec(start, 25), 25)).toBe(true);
    if (before !== null) expect(showsPause(segment, before, 25)).toBe(false);
    expect(showsPause(segment, start + 3, 25)).toBe(false);
  });
});
