import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
  if (cmd === "attach_standalone_narration") {
    return { durationSec: 20, movingVideoNarrations: [{ id: "n-new", startSec: args.startSec }] };
  }
  return undefined;
});
vi.mock("../base/bridge", () => ({
  invoke: (cmd: string, args: Record<string, unknown>) => invoke(cmd, args),
  shellService: vi.fn(),
  listen: () => () => {},
}));

vi.mock("./voiceRecorder", async (importOriginal) => {
  const { withFakeVoiceRecorder } = await import("./testVoiceRecorder");
  return withFakeVoiceRecorder(await importOriginal<typeof import("./voiceRecorder")>());
});
import { fakeVoiceRecorders as fake, openVideo, stillTarget } from "./testVoiceRecorder";
const recorders = fake.recorders;

import { usePauseSessionStore } from "../session/pauseSessionStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import { testClip } from "../libraryData/testClips";
import { closeVideo } from "../player/openFlow";
import { usePauseSelectionStore } from "../session/pauseSelectionStore";
import { pauseVideo } from "../session/playbackController";
import { useVideoSessionStore } from "../session/videoSessionStore";
import {
  abortVoiceCapture,
  cancelVoiceCapture,
  connectVoiceCaptureToPlayback,
  resolveVoiceTarget,
  startVoiceCapture,
  stopOriginalVideoCapture,
  stopVoiceCapture,
  VoiceCaptureError,
} from "./voiceCapture";
import { useVoiceStore } from "../session/voiceStore";

connectVoiceCaptureToPlayback();

const voice = () => useVoiceStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "info").mockImplementation(() => {});
  recorders.length = 0;
  fake.prepareFailure = null;
  fake.startLate = false;
  invoke.mockClear();
  cancelVoiceCapture();
  usePauseSelectionStore.getState().reset();
  usePauseSessionStore.getState().reset();
  useLibraryStore.setState({ clips: [] });
});

afterEach(() => vi.useRealTimers());

describe("a take from the microphone", () => {
  it("asks, counts down 3-2-1, records the levels and waits for the sync answer", async () => {
    const started = startVoiceCapture(stillTarget);
    expect(voice().phase).toBe("requesting-permission");
    await vi.advanceTimersByTimeAsync(0);
    expect([voice().phase, voice().countdownValue]).toEqual(["countdown", 3]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(voice().countdownValue).toBe(2);
    await vi.advanceTimersByTimeAsync(2000);
    await started;
    expect(voice().phase).toBe("recording");
    recorders[0].tick?.(0.5, 0.2);
    recorders[0].tick?.(1, 0.6);
    expect(voice().amplitudeSamples).toEqual([0.2, 0.6]);
    expect(voice().elapsedSec).toBe(1);
    stopVoiceCapture();
    expect(voice().phase).toBe("confirming-sync");
    expect(voice().pendingTake?.durationSec).toBe(2.4);
    expect(voice().target).toEqual(stillTarget);
  });

  it("says it records only once the recorder records", async () => {
    fake.startLate = true;
    const started = startVoiceCapture(stillTarget);
    await vi.advanceTimersByTimeAsync(5000);
    expect(voice().phase).toBe("countdown");
    recorders[0].recordingStarts();
    await started;
    expect(voice().phase).toBe("recording");
  });

  it("drops the take when the pill is pressed during the countdown", async () => {
    void startVoiceCapture(stillTarget);
    await vi.advanceTimersByTimeAsync(1000);
    abortVoiceCapture();
    await vi.advanceTimersByTimeAsync(5000);
    expect(voice().phase).toBe("idle");
    expect(recorders[0].tick).toBeNull();
    expect(recorders[0].cancelled).toBe(true);
  });

  it.each([
    ["NotAllowedError", "permission-denied", "Microphone access was denied."],
    ["NotFoundError", "no-microphone", "No microphone was found."],
    ["AbortError", "device-error", "Recording could not continue and was stopped."],
  ])("turns a refused microphone (%s) into %s", async (name, reason, text) => {
    fake.prepareFailure = name;
    const failure = await startVoiceCapture(stillTarget).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(VoiceCaptureError);
    expect((failure as VoiceCaptureError).reason).toBe(reason);
    expect((failure as VoiceCaptureError).message).toContain(text);
    expect(voice().phase).toBe("idle");
  });

  it("stops a take over moving video when the video reaches its end", async () => {
    openVideo("full_match", "/v/m.mp4", 100);
    void startVoiceCapture({
      ...stillTarget,
      recordingMode: "playing",
      durationSec: 0,
      timestampSec: 95,
    });
    await vi.advanceTimersByTimeAsync(3000);
    expect(voice().phase).toBe("recording");
    useVideoSessionStore.getState().setCurrentTime(99);
    expect(voice().phase).toBe("recording");
    useVideoSessionStore.getState().setCurrentTime(100);
    expect(voice().phase).toBe("confirming-sync");
  });

  it("attaches a take over a saved clip's moving video at once, re-recording its narration", async () => {
    useLibraryStore.setState({
      clips: [testClip("c1", "Clip", { filePath: "/clips/c1/clip.mp4" })],
    });
    void startVoiceCapture({
      ...stillTarget,
      kind: "saved-clip",
      clipId: "c1",
      recordingMode: "playing",
      timestampSec: 4,
      durationSec: 0,
      existingNarrationId: "n-old",
    });
    await vi.advanceTimersByTimeAsync(3000);
    stopVoiceCapture();
    expect(voice().phase).toBe("saving");
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenCalledWith(
      "attach_standalone_narration",
      expect.objectContaining({ clipId: "c1", narrationId: "n-old", startSec: 4 }),
    );
    expect(voice().phase).toBe("idle");
    expect(useLibraryStore.getState().clips[0].durationSec).toBe(20);
  });

  it.each([
    ["the source video", "original-video" as const, "confirming-sync"],
    ["a saved clip", "saved-clip" as const, "idle"],
  ])("pausing %s during a take over its moving video keeps the take", async (_, kind, phase) => {
    useLibraryStore.setState({
      clips: [testClip("c1", "Clip", { filePath: "/clips/c1/clip.mp4" })],
    });
    openVideo(kind === "saved-clip" ? "clip_preview" : "full_match", "/clips/c1/clip.mp4", 20);
    void startVoiceCapture({
      ...stillTarget,
      kind,
      clipId: kind === "saved-clip" ? "c1" : null,
      recordingMode: "playing",
      timestampSec: 4,
      durationSec: 0,
    });
    await vi.advanceTimersByTimeAsync(3000);
    expect(voice().phase).toBe("recording");
    pauseVideo();
    // The saved clip's new file is waited for until the swap gives up.
    await vi.advanceTimersByTimeAsync(5000);
    expect(recorders[0].cancelled).toBe(false);
    expect(voice().phase).toBe(phase);
    if (kind === "saved-clip") {
      expect(invoke).toHaveBeenCalledWith(
        "attach_standalone_narration",
        expect.objectContaining({ clipId: "c1", narrationId: null, startSec: 4 }),
      );
    } else {
      expect(voice().pendingTake?.durationSec).toBe(2.4);
    }
  });

  it("closing the video during a take drops it", async () => {
    openVideo("full_match", "/videos/match.mp4");
    void startVoiceCapture(stillTarget);
    await vi.advanceTimersByTimeAsync(3000);
    expect(voice().phase).toBe("recording");
    closeVideo();
    expect(recorders[0].cancelled).toBe(true);
    expect(voice().phase).toBe("idle");
  });

  it("a clip save stops a take on the source video and waits for its answer", async () => {
    void startVoiceCapture(stillTarget);
    await vi.advanceTimersByTimeAsync(3000);
    let done = false;
    void stopOriginalVideoCapture().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    expect([voice().phase, done]).toEqual(["confirming-sync", false]);
    voice().confirmOriginalVideoSync("kept");
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
    expect(voice().pendingOriginalVideoTake?.recordingMode).toBe("still");
  });

  it("cancelling drops a pending take, a failed attach and a narration removal", () => {
    voice().confirmOriginalVideoTakeDelete();
    useVoiceStore.setState({
      pendingOriginalVideoTake: {
        recordingMode: "playing",
        blob: new Blob(),
        recordedDurationSec: 1,
        startSec: 0,
        existingNarrationId: null,
        amplitudeSamples: [],
        previousClipEndSec: null,
      },
      pendingNarrationDelete: { clipId: "c", narrationId: "n" },
    });
    cancelVoiceCapture();
    expect(voice().pendingOriginalVideoTake).toBeNull();
    expect(voice().pendingNarrationDelete).toBeNull();
  });
});

describe("choosing the target", () => {
  const clip = testClip("c1", "Clip", {
    filePath: "/clips/c1/clip.mp4",
    durationSec: 60,
    clipPausePointSec: 12,
    freezeDurationSec: 3,
    mainPauseVoice: { assetRef: "main.m4a", durationSec: 3 },
    drawingEvents: [
      { id: "e1", timestampSec: 40, freezeDurationSec: 2, voice: { assetRef: "e1.m4a" } },
    ],
    movingVideoNarrations: [{ id: "n1", startSec: 20, durationSec: 5, assetRef: "n1.m4a" }],
  });
  const at = (t: number) => {
    useLibraryStore.setState({ clips: [clip] });
    openVideo("clip_preview", "/clips/c1/clip.mp4", 60);
    useVideoSessionStore.getState().setCurrentTime(t);
    const resolved = resolveVoiceTarget();
    return resolved.ok ? resolved.target : resolved.reason;
  };

  it("takes the pause under the playhead with its voice", () => {
    expect(at(13)).toMatchObject({
      recordingMode: "still",
      timestampSec: 12,
      durationSec: 3,
      existingVoice: { assetRef: "main.m4a" },
    });
    expect(at(41)).toMatchObject({ timestampSec: 40, existingVoice: { assetRef: "e1.m4a" } });
  });

  it("prefers a selected pause over the one under the playhead", () => {
    usePauseSelectionStore
      .getState()
      .selectEvent({ timestampSec: 40.03, oldDurationSec: 2, clipDurationBeforeEditSec: 60 });
    expect(at(13)).toMatchObject({ timestampSec: 40.03, existingVoice: { assetRef: "e1.m4a" } });
  });

  it("re-records a narration from its own start, else starts at the playhead", () => {
    expect(at(23)).toMatchObject({
      recordingMode: "playing",
      timestampSec: 20,
      existingNarrationId: "n1",
    });
    expect(at(30)).toMatchObject({
      recordingMode: "playing",
      timestampSec: 30,
      existingNarrationId: null,
    });
  });

  it("names no pause without the clip or without a pause session", () => {
    useLibraryStore.setState({ clips: [] });
    openVideo("clip_preview", "/clips/gone.mp4", 60);
    expect(resolveVoiceTarget()).toEqual({ ok: false, reason: "no-pause-available" });
    openVideo("full_match", "/v/m.mp4");
    expect(resolveVoiceTarget()).toEqual({ ok: false, reason: "no-pause-available" });
  });

  it.each([
    [
      "a freeze over the pause point",
      3,
      200,
      { recordingMode: "still", timestampSec: 100, durationSec: 3 },
    ],
    [
      "no freeze inside the clip",
      0,
      98,
      { recordingMode: "playing", timestampSec: 98, durationSec: 0 },
    ],
    ["no freeze outside the clip", 0, 200, { recordingMode: "playing", timestampSec: 92.5 }],
  ])("on the source video: %s", (_, freeze, t, expected) => {
    openVideo("full_match", "/v/m.mp4");
    usePauseSessionStore.getState().startTemporarySession("/v/m.mp4", 100, 600);
    usePauseSessionStore.setState({
      session: { ...usePauseSessionStore.getState().session, freezeDurationSec: freeze },
    });
    useVideoSessionStore.getState().setCurrentTime(t);
    const resolved = resolveVoiceTarget();
    expect(resolved.ok && resolved.target).toMatchObject({ kind: "original-video", ...expected });
  });
});
