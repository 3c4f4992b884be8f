import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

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
// jsdom has no canvas: the rasteriser is checked in the real web view.
const rasterize = vi.hoisted(() => vi.fn(() => ({ framesBase64: ["AAA", "BBB"], fps: 12 })));
vi.mock("../overlayFrames/rasterizeDrawingOverlay", () => ({
  drawingOverlayFps: 12,
  rasterizeDrawingOverlay: rasterize,
}));
vi.mock("../overlayFrames/markerAthletes", () => ({ preloadAthleteImages: async () => new Map() }));

import { useLibraryStore } from "../libraryData/libraryStore";
import { testClip } from "../libraryData/testClips";
import { useAppErrorStore } from "../player/appErrorStore";
import { usePauseSelectionStore } from "../session/pauseSelectionStore";
import { resolveSourcePreload } from "../session/playbackController";
import { useVideoDisplayStore } from "../player/stageStores";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { useVoiceStore } from "../session/voiceStore";
import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import type { DrawingElement } from "../session/drawingModel";
import { useDrawingStore } from "../session/drawingStore";
import { deletePause, extendPause, saveEditedDrawing } from "./savedClipEdits";

const PATH = "/clips/c1/clip.mp4";
const selection = () => usePauseSelectionStore.getState();
const session = () => useVideoSessionStore.getState();
const clip = () => useLibraryStore.getState().clips.find((c) => c.id === "c1")!;

function showClip(currentTimeSec: number, mode: "clip_preview" | "full_match" = "clip_preview") {
  useVideoSessionStore.setState({
    video: {
      ...session().video,
      sourcePath: PATH,
      mode,
      status: "paused",
      durationSec: 20,
      currentTimeSec,
      width: 1280,
      height: 720,
    },
    pendingSourcePreload: null,
    resyncInFlight: false,
  });
}

/** The player shows the new file: the surface runs the reveal step and resolves the wait. */
function revealNewFile() {
  session().pendingSourcePreload?.onReveal?.();
  resolveSourcePreload();
}

const athlete = (id: string, athleteId: string): DrawingElement => ({
  id,
  kind: "athlete",
  mode: "freeze",
  color: "#ffffff",
  center: { x: 0.5, y: 0.5 },
  scale: 1,
  athleteId,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "info").mockImplementation(() => {});
  window.__quorvaneLocalFiles = { baseUrl: "http://127.0.0.1:9/t" };
  answers.current = {};
  invoke.mockClear();
  rasterize.mockClear();
  selection().reset();
  useVoiceStore.setState({ failedOriginalVideoAttach: null });
  useVoiceStore.getState().reset();
  useClipDrawingEditStore.getState().reset();
  useDrawingStore.getState().clearAll();
  useAppErrorStore.getState().clear();
  useLibraryStore.setState({
    clips: [
      testClip("c1", "Clip", {
        filePath: PATH,
        durationSec: 20,
        clipPausePointSec: 4,
        freezeDurationSec: 3,
        mainPauseVoice: { assetRef: "voice-main-pause.m4a", durationSec: 2 },
        drawingEvents: [{ id: "e1", timestampSec: 12, freezeDurationSec: 2, voice: null }],
        athleteIds: ["a1"],
      }),
    ],
  });
  showClip(5);
});

afterEach(() => vi.useRealTimers());

describe("changing a pause's length", () => {
  const extended = {
    durationSec: 22,
    drawingEvents: [{ id: "e1", timestampSec: 14, freezeDurationSec: 2, voice: null }],
    clipPausePointSec: 4,
    freezeDurationSec: 5,
    movingVideoNarrations: [],
  };

  function confirmLength(newSec: number) {
    selection().selectEvent({ timestampSec: 4, oldDurationSec: 3, clipDurationBeforeEditSec: 20 });
    selection().requestConfirmation(newSec);
  }

  it("sends the selected pause and the confirmed length, then shows the new file", async () => {
    answers.current.extend_drawing_event = () => extended;
    confirmLength(5);
    const done = extendPause();
    expect(selection()).toMatchObject({ processing: true, processingKind: "change" });
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenCalledWith("extend_drawing_event", {
      clipId: "c1",
      eventTimestampSec: 4,
      oldDurationSec: 3,
      newDurationSec: 5,
    });
    expect(clip()).toMatchObject({ durationSec: 22, freezeDurationSec: 5 });
    expect(clip().drawingEvents![0].timestampSec).toBe(14);
    expect(session().resyncInFlight).toBe(true);
    expect(session().pendingSourcePreload).toMatchObject({
      sourcePath: PATH,
      fileName: "clip.mp4",
      durationSec: 22,
      resumeSec: 5,
    });
    expect(session().pendingSourcePreload!.assetUrl).toMatch(/clip\.mp4\?v=\d+$/);
    revealNewFile();
    await done;
    expect(session().resyncInFlight).toBe(false);
    expect(selection()).toMatchObject({ processing: false, selected: null });
  });

  it("gives up waiting for the new file after 5 s", async () => {
    answers.current.extend_drawing_event = () => extended;
    confirmLength(5);
    const done = extendPause();
    await vi.advanceTimersByTimeAsync(4999);
    expect(selection().processing).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect([selection().processing, session().resyncInFlight]).toEqual([false, false]);
  });

  it("does not touch the player when another file is shown", async () => {
    answers.current.extend_drawing_event = () => extended;
    showClip(5, "full_match");
    useLibraryStore.setState({ clips: [{ ...clip(), filePath: PATH }] });
    confirmLength(5);
    await extendPause();
    expect(session().pendingSourcePreload).toBeNull();
    expect(clip().durationSec).toBe(22);
  });

  it.each([
    ["a voice save", () => useVoiceStore.setState({ phase: "saving" })],
    ["a drawing save", () => useClipDrawingEditStore.setState({ saving: true })],
    ["no confirmed length", () => selection().cancelConfirmation()],
  ])("does nothing during %s", async (_, setUp) => {
    confirmLength(5);
    setUp();
    await extendPause();
    expect(invoke).not.toHaveBeenCalledWith("extend_drawing_event", expect.anything());
    expect(selection().processing).toBe(false);
  });

  it.each([
    ["This pause cannot be shorter than 1 second.", "This pause cannot be shorter than 1 second."],
    ["  ", "Could not change this pause."],
    [{ code: 1 }, "Could not change this pause."],
  ])("shows the failure %o as %s and keeps the selection", async (error, text) => {
    answers.current.extend_drawing_event = () => Promise.reject(error);
    confirmLength(5);
    await extendPause();
    expect(selection()).toMatchObject({
      processing: false,
      error: text,
      pendingConfirmDurationSec: null,
    });
    expect(selection().selected?.timestampSec).toBe(4);
    expect(clip().durationSec).toBe(20);
  });
});

describe("deleting a pause", () => {
  const deleted = {
    durationSec: 17,
    drawingEvents: [{ id: "e1", timestampSec: 9, freezeDurationSec: 2, voice: null }],
    clipPausePointSec: 4,
    freezeDurationSec: 0,
    mainPauseVoice: null,
    movingVideoNarrations: [],
  };

  it.each([
    [11.5, 10],
    [14, 11],
    [8, 8],
  ])("at %s s on a 3 s pause at 10 s resumes at %s s", async (now, resume) => {
    answers.current.delete_drawing_event = () => ({ ...deleted, durationSec: 30 });
    showClip(now);
    selection().requestDeleteConfirmation({
      timestampSec: 10,
      oldDurationSec: 3,
      clipDurationBeforeEditSec: 33,
    });
    const done = deletePause();
    await vi.advanceTimersByTimeAsync(0);
    expect(session().pendingSourcePreload?.resumeSec).toBe(resume);
    revealNewFile();
    await done;
  });

  it("removes the pause and its voice from the clip when the new file shows", async () => {
    answers.current.delete_drawing_event = () => deleted;
    selection().requestDeleteConfirmation({
      timestampSec: 4,
      oldDurationSec: 3,
      clipDurationBeforeEditSec: 20,
    });
    const done = deletePause();
    expect(selection().processingKind).toBe("delete");
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenCalledWith("delete_drawing_event", {
      clipId: "c1",
      eventTimestampSec: 4,
      durationSec: 3,
    });
    expect(clip().durationSec).toBe(20);
    revealNewFile();
    expect(clip()).toMatchObject({ durationSec: 17, freezeDurationSec: 0 });
    expect(clip().mainPauseVoice).toBeUndefined();
    await done;
    expect(selection()).toMatchObject({ processing: false, pendingDeleteTarget: null });
  });

  it("shows the fallback text for an empty failure", async () => {
    answers.current.delete_drawing_event = () => Promise.reject("");
    selection().requestDeleteConfirmation({
      timestampSec: 4,
      oldDurationSec: 3,
      clipDurationBeforeEditSec: 20,
    });
    await deletePause();
    expect(selection()).toMatchObject({ error: "Could not delete this pause.", processing: false });
    expect(selection().pendingDeleteTarget).toBeNull();
  });
});

describe("saving a drawing onto a saved clip", () => {
  const savedDrawing = {
    clipId: "c1",
    filePath: PATH,
    thumbnailPath: "/clips/c1/thumbnail.jpg",
    durationSec: 23,
    createdAt: "",
    drawingEvents: [
      { id: "e1", timestampSec: 12, freezeDurationSec: 2, voice: null },
      { id: "e2", timestampSec: 8.06, freezeDurationSec: 3, voice: null },
    ],
    clipPausePointSec: 4,
    updatedAt: "2026-01-02T03:04:05.000Z",
    movingVideoNarrations: [],
  };

  function drawAt(sec: number, elements: DrawingElement[]) {
    showClip(sec);
    useVideoDisplayStore.getState().setDisplaySize(640, 360);
    useClipDrawingEditStore.getState().setDrawingPoint("c1", sec);
    useVideoSessionStore.setState({ video: { ...session().video, mode: "clip_preview" } });
    for (const e of elements) useDrawingStore.getState().addElement(e);
    useClipDrawingEditStore.getState().markDirty();
  }

  it.each([
    [12.06, 3],
    [12.04, 2],
    [4, 3],
  ])("a drawing at %s s is rasterised over a %s s freeze", async (at, freeze) => {
    answers.current.save_clip_drawing = () => savedDrawing;
    drawAt(at, [athlete("m1", "a1")]);
    const done = saveEditedDrawing();
    await vi.advanceTimersByTimeAsync(0);
    expect(rasterize).toHaveBeenCalledWith(
      expect.any(Array),
      1280,
      720,
      freeze,
      12,
      640,
      expect.any(Map),
      { upload: true },
    );
    revealNewFile();
    await done;
  });

  it("sends the frames, marks the clip as processing and shows the new file after the drawing", async () => {
    let finish: (value: unknown) => void = () => {};
    answers.current.save_clip_drawing = () => new Promise((resolve) => (finish = resolve));
    drawAt(8.06, [athlete("m1", "a2"), athlete("m2", "a1")]);
    const done = saveEditedDrawing();
    await vi.advanceTimersByTimeAsync(0);
    expect(useClipDrawingEditStore.getState().saving).toBe(true);
    expect(useLibraryStore.getState().clips[0]).toMatchObject({
      id: "c1",
      saveStatus: "processingDrawing",
    });
    const sent = invoke.mock.calls.find(([cmd]) => cmd === "save_clip_drawing")![1];
    expect(sent).toEqual({
      clipId: "c1",
      drawingPointSec: 8.06,
      overlayFramesPngBase64: ["AAA", "BBB"],
      overlayFps: 12,
      overlayWidth: 1280,
      overlayHeight: 720,
      updatedAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT/),
    });
    finish(savedDrawing);
    await vi.advanceTimersByTimeAsync(0);
    // The drawing leaves the store only once the frame is held until the new file shows.
    expect(session().resyncInFlight).toBe(true);
    expect(useDrawingStore.getState().elements).toEqual([]);
    expect(session().pendingSourcePreload?.resumeSec).toBeCloseTo(11.06);
    expect(clip()).toMatchObject({
      hasDrawings: true,
      durationSec: 23,
      updatedAt: "2026-01-02T03:04:05.000Z",
      athleteIds: ["a1", "a2"],
    });
    expect(clip().saveStatus).toBeUndefined();
    expect(clip().thumbnailUrl).toMatch(
      /^http:\/\/127\.0\.0\.1:9\/t\/clips\/c1\/thumbnail\.jpg\?v=/,
    );
    revealNewFile();
    await done;
    expect(useClipDrawingEditStore.getState()).toMatchObject({ saving: false, dirty: false });
  });

  it("keeps a drawing whose save failed, dirty, and shows why", async () => {
    answers.current.save_clip_drawing = () => Promise.reject("");
    drawAt(8.06, [athlete("m1", "a1")]);
    await saveEditedDrawing();
    expect(useAppErrorStore.getState().message).toBe("Could not save this drawing.");
    expect(useClipDrawingEditStore.getState()).toMatchObject({
      saving: false,
      dirty: true,
      error: "Could not save this drawing.",
    });
    expect(useDrawingStore.getState().elements).toHaveLength(1);
    expect(clip().saveStatus).toBeUndefined();
  });

  it.each([
    ["a pause edit", () => usePauseSelectionStore.setState({ processing: true })],
    [
      "an unknown frame size",
      () => useVideoSessionStore.setState({ video: { ...session().video, width: null } }),
    ],
  ])("does nothing during %s", async (_, setUp) => {
    drawAt(8.06, [athlete("m1", "a1")]);
    setUp();
    await saveEditedDrawing();
    expect(invoke).not.toHaveBeenCalledWith("save_clip_drawing", expect.anything());
    expect(useClipDrawingEditStore.getState().saving).toBe(false);
  });
});
