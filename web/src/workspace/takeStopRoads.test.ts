// A voice take stopped by a key or a press ends at that event's own time, however late a busy
// page handles it: the keys and the toolbar are the studio's, so the whole road is tested here.
import { act, cleanup, render, screen } from "@testing-library/react";
import { createElement } from "react";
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
import { DrawingToolbar } from "../drawing/DrawingToolbar";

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
    cleanup();
    registerVideoElement(null);
    vi.restoreAllMocks();
  });

  const overMovingVideo = { ...stillTarget, recordingMode: "playing" as const, durationSec: 0 };
  const key = (code: string) => () =>
    handleStudioKey(madeAt(new KeyboardEvent("keydown", { code }), ASKED_AT_MS));
  const pressTool = (name: string) => () => {
    render(createElement(DrawingToolbar));
    const button = screen.getByRole("button", { name });
    act(
      () =>
        void button.dispatchEvent(madeAt(new MouseEvent("click", { bubbles: true }), ASKED_AT_MS)),
    );
  };
  it.each([
    { road: "Space", target: overMovingVideo, ask: key("Space") },
    { road: "ArrowDown", target: overMovingVideo, ask: key("ArrowDown") },
    { road: "a drawing tool's press", target: overMovingVideo, ask: pressTool("Line") },
    { road: "the tracking tool's press", target: overMovingVideo, ask: pressTool("Tracking") },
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
    { road: "Enter, which saves the clip", target: stillTarget, ask: key("Enter") },
  ])("$road", async ({ target, ask }) => {
    openVideo("full_match", "/v/m.mp4", 100);
    usePauseSessionStore.getState().startTemporarySession("/v/m.mp4", 30, 100);
    pageNow = 1_000;
    void startVoiceCapture(target);
    await vi.advanceTimersByTimeAsync(3000);
    expect(voice().phase).toBe("recording");
    // The element said it plays.
    if (target.recordingMode === "playing") useVideoSessionStore.getState().setStatus("playing");
    pageNow = HANDLED_AT_MS;
    ask();
    await vi.advanceTimersByTimeAsync(0);
    expect(recorders[0].stoppedAtMs).toBe(ASKED_AT_MS);
    expect(voice().phase).toBe("confirming-sync");
  });
});
