import { describe, expect, it } from "vitest";
import { testClip } from "../library/testClips";
import type { VoiceTarget } from "../voice/voiceStore";
import {
  attachedVoices,
  indicatedPause,
  pauseSegments,
  visibleNarrations,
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
