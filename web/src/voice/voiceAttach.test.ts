import { beforeEach, describe, expect, it, vi } from "vitest";

const answers = vi.hoisted(() => ({
  current: {} as Record<string, (args: Record<string, unknown>) => unknown>,
}));
const invoke = vi.hoisted(() =>
  vi.fn(async (cmd: string, args: Record<string, unknown>) => {
    const answer = answers.current[cmd];
    return answer ? answer(args) : undefined;
  }),
);
vi.mock("../base/bridge", () => ({ invoke, shellService: vi.fn(), listen: () => () => {} }));

import { en } from "../i18n/locales/en";
import { idleSession, usePauseSessionStore } from "../session/pauseSessionStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import { testClip } from "../libraryData/testClips";
import { useAppErrorStore } from "../player/appErrorStore";
import { usePauseSelectionStore } from "../session/pauseSelectionStore";
import {
  attachPendingStillTake,
  blobToBase64,
  confirmVoiceSync,
  deleteNarration,
  discardPendingOriginalVideoTake,
  retryFailedVoiceAttach,
} from "./voiceAttach";
import { cancelVoiceCapture } from "./voiceCapture";
import { voiceSyncQuestion } from "./voiceSyncQuestion";
import { useVoiceStore, type VoiceTarget } from "../session/voiceStore";

const voice = () => useVoiceStore.getState();
const session = () => usePauseSessionStore.getState().session;
const target = (patch: Partial<VoiceTarget>): VoiceTarget => ({
  kind: "original-video",
  clipId: null,
  recordingMode: "still",
  timestampSec: 100,
  durationSec: 3,
  existingVoice: null,
  existingNarrationId: null,
  ...patch,
});

function finishedTake(t: VoiceTarget, durationSec: number) {
  voice().beginRequestingPermission(t);
  voice().finalize(new Blob(["abc"]), durationSec);
}

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  answers.current = {};
  invoke.mockClear();
  useVoiceStore.setState({ failedOriginalVideoAttach: null });
  voice().reset();
  useAppErrorStore.getState().clear();
  usePauseSelectionStore.setState({ processing: false });
  usePauseSessionStore.setState({
    session: {
      ...idleSession(),
      status: "material",
      sourceRef: "/v/m.mp4",
      pausePointSec: 100,
      clipStartSec: 92.5,
      clipEndSec: 107.5,
      freezeDurationSec: 3,
    },
  });
  useLibraryStore.setState({ clips: [testClip("c1", "Clip", { filePath: "/clips/c1/clip.mp4" })] });
});

describe("the sync answer of a take on the source video", () => {
  it.each([
    [2.4, 2, "Reduce pause duration from 3 to 2 seconds?"],
    [0.3, 1, "Reduce pause duration from 3 to 1 seconds?"],
    [2.5, 3, "Keep pause duration at 3 seconds?"],
    [4.6, 5, "Increase pause duration from 3 to 5 seconds?"],
  ])("a pause take of %s s sets the pause to %s s", async (take, freeze, question) => {
    finishedTake(target({}), take);
    expect(voiceSyncQuestion(en.workspace, voice().target!, take, session())).toBe(question);
    await confirmVoiceSync("matched");
    expect(session().freezeDurationSec).toBe(freeze);
    expect(voice().pendingOriginalVideoTake).toMatchObject({
      recordingMode: "still",
      syncMode: "matched",
      pauseDurationSec: 3,
    });
    expect(voice().phase).toBe("idle");
    discardPendingOriginalVideoTake();
    expect(session().freezeDurationSec).toBe(3);
    expect(voice().pendingOriginalVideoTake).toBeNull();
  });

  it("a take over moving video moves the clip end, and Discard moves it back", async () => {
    const playing = target({ recordingMode: "playing", timestampSec: 95, durationSec: 0 });
    finishedTake(playing, 20.2);
    expect(voiceSyncQuestion(en.workspace, playing, 20.2, session())).toBe(
      "Extend clip duration from 15 to 23 seconds to match your voice recording?",
    );
    await confirmVoiceSync("matched");
    expect(session().clipEndSec).toBeCloseTo(115.2);
    expect(voice().pendingOriginalVideoTake).toMatchObject({
      recordingMode: "playing",
      startSec: 95,
      previousClipEndSec: 107.5,
    });
    discardPendingOriginalVideoTake();
    expect(session().clipEndSec).toBe(107.5);
  });
});

describe("attaching to a saved clip", () => {
  const attached = {
    durationSec: 14,
    drawingEvents: [],
    clipPausePointSec: 7,
    freezeDurationSec: 4,
    mainPauseVoice: { assetRef: "v.m4a" },
    movingVideoNarrations: [],
  };

  it("sends a pause take with its pause and answer, and updates the clip", async () => {
    answers.current.attach_voice_to_drawing_event = () => attached;
    finishedTake(target({ kind: "saved-clip", clipId: "c1", timestampSec: 7, durationSec: 3 }), 4);
    expect(voiceSyncQuestion(en.workspace, voice().target!, 4, session())).toBe(
      "Sync the analysis segment's duration with your voice recording (00:04)?",
    );
    await confirmVoiceSync("kept");
    expect(invoke).toHaveBeenCalledWith("attach_voice_to_drawing_event", {
      clipId: "c1",
      eventTimestampSec: 7,
      eventDurationSec: 3,
      voiceAudioBase64: "YWJj",
      syncMode: "kept",
    });
    expect(useLibraryStore.getState().clips[0]).toMatchObject({
      durationSec: 14,
      freezeDurationSec: 4,
    });
    expect(voice().phase).toBe("idle");
  });

  it("refuses while a pause edit is rendering, and shows a failure until dismissed", async () => {
    finishedTake(target({ kind: "saved-clip", clipId: "c1" }), 4);
    usePauseSelectionStore.setState({ processing: true });
    await confirmVoiceSync("kept");
    expect(invoke).not.toHaveBeenCalled();
    usePauseSelectionStore.setState({ processing: false });
    answers.current.attach_voice_to_drawing_event = () => Promise.reject("   ");
    await confirmVoiceSync("kept");
    expect([voice().phase, voice().error]).toEqual([
      "error",
      "Could not save this voice recording.",
    ]);
    voice().clearSavedClipError();
    expect(voice().phase).toBe("idle");
  });

  it("removes a confirmed narration", async () => {
    answers.current.delete_standalone_narration = () => ({
      durationSec: 9,
      movingVideoNarrations: [],
    });
    voice().requestNarrationDelete("c1", "n1");
    await deleteNarration();
    expect(invoke).toHaveBeenCalledWith("delete_standalone_narration", {
      clipId: "c1",
      narrationId: "n1",
    });
    expect(voice().pendingNarrationDelete).toBeNull();
    expect(useLibraryStore.getState().clips[0].durationSec).toBe(9);
  });

  it("keeps a failed deferred attach for Try Again, which sends the same take", async () => {
    answers.current.attach_voice_to_drawing_event = () => Promise.reject("Clip file is missing.");
    const blob = new Blob(["abc"]);
    expect(await attachPendingStillTake("c1", 7, 3, { blob, syncMode: "matched" })).toBeNull();
    expect(useAppErrorStore.getState().message).toBe("Clip file is missing.");
    expect(voice().failedOriginalVideoAttach).toMatchObject({
      clipId: "c1",
      timestampSec: 7,
      blob,
    });
    answers.current.attach_voice_to_drawing_event = () => attached;
    await retryFailedVoiceAttach();
    expect(invoke).toHaveBeenLastCalledWith(
      "attach_voice_to_drawing_event",
      expect.objectContaining({ syncMode: "matched", voiceAudioBase64: "YWJj" }),
    );
    expect(voice().failedOriginalVideoAttach).toBeNull();
    expect(useAppErrorStore.getState().message).toBeNull();
    expect(useLibraryStore.getState().clips[0].durationSec).toBe(14);
  });

  it("keeps a failed deferred attach and its Try Again when another clip is opened", async () => {
    answers.current.attach_voice_to_drawing_event = () => Promise.reject("Clip file is missing.");
    const blob = new Blob(["abc"]);
    await attachPendingStillTake("c1", 7, 3, { blob, syncMode: "kept" });
    // What opening another video or clip does to voice work.
    cancelVoiceCapture();
    expect(voice().failedOriginalVideoAttach).toMatchObject({ clipId: "c1", blob });
    answers.current.attach_voice_to_drawing_event = () => attached;
    await retryFailedVoiceAttach();
    expect(invoke).toHaveBeenLastCalledWith(
      "attach_voice_to_drawing_event",
      expect.objectContaining({ clipId: "c1", syncMode: "kept", voiceAudioBase64: "YWJj" }),
    );
    expect(voice().failedOriginalVideoAttach).toBeNull();
  });
});

it("encodes long takes as standard Base64 in slices", async () => {
  const bytes = Uint8Array.from({ length: 100_001 }, (_, i) => (i * 7) % 256);
  expect(await blobToBase64(new Blob([bytes]))).toBe(Buffer.from(bytes).toString("base64"));
});
