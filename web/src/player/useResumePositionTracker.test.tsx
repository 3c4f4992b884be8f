import { cleanup, renderHook } from "@testing-library/react";
import { act } from "react";
import { afterEach, expect, test, vi } from "vitest";
import { useMasterVideoSessionStore } from "./masterVideoSessionStore";
import { mediaCommands } from "../session/mediaCommands";
import { useResumePositionTracker } from "./useResumePositionTracker";
import { defaultVideo, useVideoSessionStore } from "../session/videoSessionStore";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useVideoSessionStore.setState({ video: defaultVideo });
});

test("a paused source's position is kept at every new time, not only when it pauses", () => {
  vi.spyOn(mediaCommands, "rememberSourceVideo").mockResolvedValue();
  useVideoSessionStore.setState({
    video: {
      ...defaultVideo,
      sourcePath: "/m/match.mp4",
      fileName: "match.mp4",
      status: "playing",
    },
  });
  renderHook(() => useResumePositionTracker());
  const set = (patch: Partial<typeof defaultVideo>) =>
    act(() => useVideoSessionStore.setState((s) => ({ video: { ...s.video, ...patch } })));
  set({ status: "paused", currentTimeSec: 7 });
  expect(useMasterVideoSessionStore.getState().positionSec).toBe(7);
  // The element's own pause lands a little later than the press, and a paused seek moves on.
  for (const sec of [7.08, 12.5]) {
    set({ currentTimeSec: sec });
    expect(useMasterVideoSessionStore.getState().positionSec).toBe(sec);
  }
});
