import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.hoisted(() => vi.fn(async (): Promise<unknown> => new Promise(() => {})));
vi.mock("../base/bridge", () => ({ invoke, shellService: vi.fn(), listen: () => () => {} }));

import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import { testClip } from "../libraryData/testClips";
import { usePauseSelectionStore } from "../session/pauseSelectionStore";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { ClipTimeline } from "./ClipTimeline";

const PATH = "/clips/c1/clip.mp4";
const selection = () => usePauseSelectionStore.getState();

function showClipAt(currentTimeSec: number) {
  act(() =>
    useVideoSessionStore.setState({
      video: {
        ...useVideoSessionStore.getState().video,
        sourcePath: PATH,
        mode: "clip_preview",
        status: "paused",
        durationSec: 60,
        currentTimeSec,
        width: 1280,
        height: 720,
      },
    }),
  );
}

/** The track spans 600 px from x = 0, so 10 px are one second of the 60 s clip. */
function layOutTrack() {
  const track = screen.getByRole("slider", { name: "Original Video timeline" });
  track.getBoundingClientRect = () => ({ left: 0, width: 600 }) as DOMRect;
}

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  invoke.mockClear();
  useClipDrawingEditStore.getState().reset();
  useLibraryStore.setState({
    clips: [
      testClip("c1", "Clip", {
        filePath: PATH,
        durationSec: 60,
        clipPausePointSec: 12,
        freezeDurationSec: 3,
        drawingEvents: [
          { id: "e1", timestampSec: 40, freezeDurationSec: 0 },
          { id: "e2", timestampSec: 50, freezeDurationSec: 2 },
        ],
      }),
    ],
  });
  showClipAt(30);
  render(<ClipTimeline />);
  act(() => selection().reset());
});

afterEach(cleanup);

describe("the timeline of a saved clip", () => {
  it("offers a delete icon beside every pause away from the playhead, then asks first", () => {
    const icons = screen.getAllByRole("button", { name: "Delete this analysis segment" });
    expect(icons).toHaveLength(2);
    fireEvent.click(icons[1]);
    expect(selection().pendingDeleteTarget).toMatchObject({ timestampSec: 50, oldDurationSec: 2 });
    expect(screen.getByRole("dialog", { name: "Delete this analysis segment?" })).toBeTruthy();
    expect(screen.queryAllByRole("button", { name: "Delete this analysis segment" })).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(invoke).toHaveBeenCalledWith("delete_drawing_event", {
      clipId: "c1",
      eventTimestampSec: 50,
      durationSec: 2,
    });
    expect(screen.getByText("Deleting analysis segment…")).toBeTruthy();
  });

  it("drags the shown pause's end bracket and asks to change its length", () => {
    showClipAt(13);
    layOutTrack();
    const bracket = screen.getByRole("slider", { name: "Freeze duration" });
    expect(bracket.getAttribute("aria-valuenow")).toBe("3");
    expect(bracket.getAttribute("aria-valuemax")).toBe("60");
    fireEvent.pointerDown(bracket, { clientX: 150, pointerId: 1 });
    fireEvent.pointerMove(bracket, { clientX: 185, pointerId: 1 });
    expect(selection().dragProposedDurationSec).toBeCloseTo(6.5);
    fireEvent.pointerUp(bracket, { clientX: 185, pointerId: 1 });
    const question = "Change this pause from 3 to 7 seconds?";
    expect(screen.getByRole("dialog", { name: question })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Yes" }));
    expect(invoke).toHaveBeenCalledWith("extend_drawing_event", {
      clipId: "c1",
      eventTimestampSec: 12,
      oldDurationSec: 3,
      newDurationSec: 6.5,
    });
  });

  it("asks nothing for a drag that barely moves the end, and No drops a proposal", () => {
    showClipAt(13);
    layOutTrack();
    const bracket = screen.getByRole("slider", { name: "Freeze duration" });
    fireEvent.pointerDown(bracket, { clientX: 150, pointerId: 1 });
    fireEvent.pointerUp(bracket, { clientX: 150.4, pointerId: 1 });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.pointerDown(bracket, { clientX: 150, pointerId: 1 });
    fireEvent.pointerUp(bracket, { clientX: 100, pointerId: 1 });
    expect(selection().pendingConfirmDurationSec).toBe(1);
    fireEvent.click(screen.getByRole("button", { name: "No" }));
    expect(selection().pendingConfirmDurationSec).toBeNull();
    expect(
      screen.getByRole("slider", { name: "Freeze duration" }).getAttribute("aria-valuenow"),
    ).toBe("3");
  });

  it("offers no bracket drag and no delete icon while the clip plays", () => {
    act(() =>
      useVideoSessionStore.setState({
        video: { ...useVideoSessionStore.getState().video, status: "playing", currentTimeSec: 13 },
      }),
    );
    layOutTrack();
    expect(screen.queryAllByRole("button", { name: "Delete this analysis segment" })).toEqual([]);
    const bracket = screen.getByRole("slider", { name: "Freeze duration" });
    fireEvent.pointerDown(bracket, { clientX: 150, pointerId: 1 });
    fireEvent.pointerMove(bracket, { clientX: 185, pointerId: 1 });
    expect(selection().dragProposedDurationSec).toBeNull();
  });

  it("shows the save-drawing button while a drawing on the clip is unsaved", () => {
    expect(screen.queryByRole("button", { name: "Save Drawing" })).toBeNull();
    act(() => {
      useClipDrawingEditStore.getState().setDrawingPoint("c1", 30);
      useClipDrawingEditStore.getState().markDirty();
    });
    expect(screen.getByRole("button", { name: "Save Drawing" })).toBeTruthy();
    act(() => useClipDrawingEditStore.getState().beginSaving());
    expect(screen.getByRole("button", { name: "Saving Drawing…" })).toHaveProperty(
      "disabled",
      true,
    );
    expect(screen.getByText("Saving Drawing — Please Wait...")).toBeTruthy();
  });
});
