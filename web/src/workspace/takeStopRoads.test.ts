// A voice take stopped by a key ends at the key's own time, however late a busy page
// handles it: the keys are the studio's, so the whole road is tested from here.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../base/bridge", () => ({
  invoke: vi.fn(async () => undefined),
  shellService: vi.fn(),
  listen: () => () => {},
}));
vi.mock("../voice/voiceRecorder", async (importOriginal) => {
  const { withFakeVoiceRecorder } = await import("../voice/testVoiceRecorder");
  return withFakeVoiceRecorder(await importOriginal<typeof import("../voice/voiceRecorder")>());
});

import { usePauseSelectionStore } from "../session/pauseSelectionStore";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { registerVideoElement } from "../session/playbackController";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { useVoiceStore } from "../session/voiceStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import { fakeVoiceRecorders, openVideo, stillTarget } from "../voice/testVoiceRecorder";
import {
  cancelVoiceCapture,
  connectVoiceCaptureToPlayback,
  startVoiceCapture,
} from "../voice/voiceCapture";
import { handleStudioKey } from "./studioShortcuts";

connectVoiceCaptureToPlayback();

const recorders = fakeVoiceRecorders.recorders;
const voice = () => useVoiceStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "info").mockImplementation(() => {});
  recorders.length = 0;
  cancelVoiceCapture();
  usePauseSelectionStore.getState().reset();
  usePauseSessionStore.getState().reset();
  useLibraryStore.setState({ clips: [] });
});

afterEach(() => vi.useRealTimers());

// A media element with what the player and the take's end watch use.
class FakeVideo extends EventTarget {
  currentTime = 0;
  duration = 100;
  paused = true;
  ended = false;
  playbackRate = 1;
  play = () => {
    this.paused = false;
    return Promise.resolve();
  };
  pause = () => {
    this.paused = true;
  };
}

/** `event` as made at `atMs` on the page clock: a press keeps the time it was made. */
function madeAt<E extends Event>(event: E, atMs: number): E {
  Object.defineProperty(event, "timeStamp", { value: atMs });
  return event;
}

describe("a take ends where it was asked to, however late a busy page gets there", () => {
  const ASKED_AT_MS = 5_000;
  const HANDLED_AT_MS = 21_000;
  let video: FakeVideo;
  let pageNow = 0;

  beforeEach(() => {
    video = new FakeVideo();
    registerVideoElement(video as unknown as HTMLVideoElement);
    vi.spyOn(performance, "now").mockImplementation(() => pageNow);
  });

  afterEach(() => {
    registerVideoElement(null);
    vi.restoreAllMocks();
  });

  const overMovingVideo = { ...stillTarget, recordingMode: "playing" as const, durationSec: 0 };
  it.each([
    {
      road: "Space",
      target: overMovingVideo,
      ask: () =>
        handleStudioKey(madeAt(new KeyboardEvent("keydown", { code: "Space" }), ASKED_AT_MS)),
    },
    {
      road: "the video's end",
      target: overMovingVideo,
      ask: () => {
        // The element ended; the page reports it as it would, late, before its events.
        Object.assign(video, { paused: true, ended: true, currentTime: 100 });
        useVideoSessionStore.getState().setCurrentTime(100);
        video.dispatchEvent(madeAt(new Event("pause"), ASKED_AT_MS));
        video.dispatchEvent(madeAt(new Event("ended"), ASKED_AT_MS));
      },
    },
    {
      road: "Enter, which saves the clip",
      target: stillTarget,
      ask: () =>
        handleStudioKey(madeAt(new KeyboardEvent("keydown", { code: "Enter" }), ASKED_AT_MS)),
    },
  ])("$road", async ({ target, ask }) => {
    openVideo("full_match", "/v/m.mp4", 100);
    usePauseSessionStore.getState().startTemporarySession("/v/m.mp4", 30, 100);
    pageNow = 1_000;
    void startVoiceCapture(target);
    await vi.advanceTimersByTimeAsync(3000);
    expect(voice().phase).toBe("recording");
    pageNow = HANDLED_AT_MS;
    ask();
    await vi.advanceTimersByTimeAsync(0);
    expect(recorders[0].stoppedAtMs).toBe(ASKED_AT_MS);
    expect(voice().phase).toBe("confirming-sync");
  });
});
