import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { seekVideo } from "../session/playbackController";
import { VideoSurface } from "./VideoSurface";
import { defaultVideo, useVideoSessionStore } from "../session/videoSessionStore";

// jsdom's media element plays nothing: this one keeps its clock and ready state, and hands
// its frame callbacks to the test, which presents pictures and sends events in its order.
type FakeMedia = { ready: number; time: number; frameCallbacks: (() => void)[] };
const media = new WeakMap<HTMLMediaElement, FakeMedia>();
const state = (el: HTMLMediaElement): FakeMedia => {
  let m = media.get(el);
  if (!m) media.set(el, (m = { ready: 0, time: 0, frameCallbacks: [] }));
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

function openAt(pendingSeekSec: number | null, steps: Step[]): HTMLVideoElement {
  useVideoSessionStore.setState({
    video: {
      ...defaultVideo,
      sourcePath: "/videos/match.mp4",
      assetUrl: "asset://localhost/videos/match.mp4",
      mode: "full_match",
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
