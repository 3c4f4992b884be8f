import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: vi.fn(),
  listen: () => () => {},
}));
vi.mock("../voice/voiceRecorder", async (importOriginal) => {
  const { withFakeVoiceRecorder } = await import("../voice/testVoiceRecorder");
  return withFakeVoiceRecorder(await importOriginal<typeof import("../voice/voiceRecorder")>());
});

import { useLibraryStore } from "../libraryData/libraryStore";
import type { ClipItem } from "../libraryData/libraryTypes";
import { seekVideo } from "../session/playbackController";
import { fakeVoiceRecorders } from "../voice/testVoiceRecorder";
import {
  cancelVoiceCapture,
  connectVoiceCaptureToPlayback,
  startVoiceCapture,
} from "../voice/voiceCapture";
import { VideoSurface } from "./VideoSurface";
import { defaultVideo, useVideoSessionStore } from "../session/videoSessionStore";

// jsdom's media element plays nothing: this one keeps its clock and ready state, and hands
// its frame callbacks to the test, which presents pictures and sends events in its order.
type FakeMedia = {
  ready: number;
  time: number;
  ended: boolean;
  frameCallbacks: (() => void)[];
};
const media = new WeakMap<HTMLMediaElement, FakeMedia>();
const state = (el: HTMLMediaElement): FakeMedia => {
  let m = media.get(el);
  if (!m) media.set(el, (m = { ready: 0, time: 0, ended: false, frameCallbacks: [] }));
  return m;
};

beforeEach(() => {
  const proto = HTMLMediaElement.prototype as HTMLMediaElement & Record<string, unknown>;
  vi.spyOn(proto, "load").mockImplementation(() => {});
  vi.spyOn(proto, "pause").mockImplementation(() => {});
  vi.spyOn(proto, "play").mockResolvedValue(undefined);
  Object.defineProperties(proto, {
    readyState: {
      configurable: true,
      get: function (this: HTMLMediaElement) {
        return state(this).ready;
      },
    },
    duration: { configurable: true, get: () => 20 },
    paused: { configurable: true, get: () => true },
    ended: {
      configurable: true,
      get: function (this: HTMLMediaElement) {
        return state(this).ended;
      },
    },
    currentTime: {
      configurable: true,
      get: function (this: HTMLMediaElement) {
        return state(this).time;
      },
      set: function (this: HTMLMediaElement, sec: number) {
        state(this).time = sec;
      },
    },
  });
  (proto as Record<string, unknown>).requestVideoFrameCallback = function (
    this: HTMLMediaElement,
    callback: () => void,
  ) {
    state(this).frameCallbacks.push(callback);
    return state(this).frameCallbacks.length;
  };
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useVideoSessionStore.setState({ video: defaultVideo, pendingSeekSec: null });
});

type Step = "frame" | "loadedmetadata" | "loadeddata";

function openAt(
  pendingSeekSec: number | null,
  steps: Step[],
  {
    path = "/videos/match.mp4",
    mode = "full_match",
  }: { path?: string; mode?: "full_match" | "clip_preview" } = {},
): HTMLVideoElement {
  useVideoSessionStore.setState({
    video: {
      ...defaultVideo,
      sourcePath: path,
      assetUrl: `asset://localhost${path}`,
      mode,
      status: "loading",
    },
    pendingSeekSec,
    pendingAutoplaySuppressed: true,
  });
  const { container } = render(<VideoSurface />);
  const el = container.querySelector("video") as HTMLVideoElement;
  state(el).ready = 4;
  for (const step of steps) {
    act(() => {
      if (step === "frame") state(el).frameCallbacks.shift()?.();
      else el.dispatchEvent(new Event(step));
    });
  }
  return el;
}

describe("the first picture of an opened video", () => {
  test.each<[string, number | null, Step[], number]>([
    ["restored, events first", 7, ["loadedmetadata", "loadeddata", "frame"], 7],
    // A busy machine can present the first picture before the metadata event is handled.
    ["restored, picture first", 7, ["frame", "loadedmetadata", "loadeddata"], 7],
    ["nothing to restore: nudged to show a picture", null, ["loadedmetadata", "loadeddata"], 0.001],
  ])("%s", (_name, pendingSeekSec, steps, expectedSec) => {
    const el = openAt(pendingSeekSec, steps);
    expect(el.currentTime).toBe(expectedSec);
    expect(useVideoSessionStore.getState().video.status).toBe("paused");
    expect(useVideoSessionStore.getState().video.currentTimeSec).toBe(expectedSec);
  });
});

describe("a video played to its end", () => {
  const nextPaint = () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(resolve))),
    );

  test.each<[string, number | null, number]>([
    ["is loaded again and stands on its last picture, drawn once there", null, 19.98],
    ["lands where a seek pressed while it loads asked", 5, 5],
  ])("%s", async (_name, seekMeanwhile, expectedSec) => {
    const el = openAt(3, ["loadedmetadata", "loadeddata"]);
    const load = vi.mocked(HTMLMediaElement.prototype.load);
    const loads = load.mock.calls.length;
    act(() => {
      el.currentTime = 20;
      el.dispatchEvent(new Event("ended"));
    });
    expect(load).toHaveBeenCalledTimes(loads + 1);
    expect(el.style.opacity).toBe("0");
    if (seekMeanwhile !== null) act(() => seekVideo(seekMeanwhile));
    for (const step of ["loadedmetadata", "loadeddata", "seeked"]) {
      act(() => {
        el.dispatchEvent(new Event(step));
      });
    }
    expect(el.currentTime).toBe(expectedSec);
    await act(nextPaint);
    expect(el.style.opacity).toBe("");
    expect(useVideoSessionStore.getState().video.status).toBe("paused");
  });
});

describe("a narration over a clip's moving video that ends with the clip", () => {
  const clip = (id: string): ClipItem => ({
    id,
    name: id,
    createdAt: "2026-03-02T10:00:00.000Z",
    durationSec: 20,
    locationType: "workspace",
    locationId: null,
    hasDrawings: false,
    hasTracking: false,
    freezeDurationSec: 0,
    athleteIds: [],
    filePath: `/clips/${id}/clip.mp4`,
  });

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "info").mockImplementation(() => {});
    invoke.mockReset().mockReturnValue(new Promise(() => {}));
    fakeVoiceRecorders.recorders.length = 0;
    fakeVoiceRecorders.finishLate = true;
    connectVoiceCaptureToPlayback();
    useLibraryStore.setState({ clips: [clip("first"), clip("second")] });
  });

  afterEach(() => {
    cancelVoiceCapture();
    fakeVoiceRecorders.finishLate = false;
    vi.useRealTimers();
  });

  // The real recorder hands over its take a moment after it was stopped, by when the page
  // has handled the clip's end.
  test("is attached to that clip, which stays on screen", async () => {
    const el = openAt(null, ["loadedmetadata", "loadeddata"], {
      path: "/clips/first/clip.mp4",
      mode: "clip_preview",
    });
    void startVoiceCapture({
      kind: "saved-clip",
      clipId: "first",
      recordingMode: "playing",
      timestampSec: 15,
      durationSec: 0,
      existingVoice: null,
      existingNarrationId: null,
    });
    await act(() => vi.advanceTimersByTimeAsync(3000));
    act(() => {
      state(el).time = 20;
      state(el).ended = true;
      el.dispatchEvent(new Event("pause"));
      el.dispatchEvent(new Event("ended"));
    });
    await act(async () => fakeVoiceRecorders.recorders[0].takeArrives());

    expect(invoke).toHaveBeenCalledWith(
      "attach_standalone_narration",
      expect.objectContaining({ clipId: "first", startSec: 15 }),
    );
    expect(useVideoSessionStore.getState().video.sourcePath).toBe("/clips/first/clip.mp4");
  });
});
