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
type Rasterized = { framesBase64: string[]; fps: number; uploaded?: unknown };
const rasterized = vi.hoisted(() => ({
  drawing: vi.fn((..._: unknown[]): Rasterized => ({ framesBase64: ["D1", "D2"], fps: 12 })),
  tracking: vi.fn((..._: unknown[]): Rasterized => ({ framesBase64: ["T1"], fps: 25 })),
}));
vi.mock("../overlayFrames/rasterizeDrawingOverlay", () => ({
  drawingOverlayFps: 12,
  rasterizeDrawingOverlay: rasterized.drawing,
}));
vi.mock("../tracking/rasterizeTrackingOverlay", () => ({
  trackingOverlayFps: 25,
  preloadTrackingCrests: async () => new Map(),
  rasterizeTrackingOverlay: rasterized.tracking,
}));

import type { DrawingElement } from "../session/drawingModel";
import { useDrawingStore } from "../session/drawingStore";
import { idleSession, usePauseSessionStore } from "../session/pauseSessionStore";
import { useAthleteStore } from "../libraryData/athleteStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import { useAppErrorStore } from "../player/appErrorStore";
import { useVideoSessionStore } from "../session/videoSessionStore";
import type { CommittedTracking } from "../trackingData/trackingModel";
import { useTrackingStore } from "../trackingData/trackingStore";
import { useVoiceStore } from "../session/voiceStore";
import { saveClip } from "./saveClip";
import { useSavedNoticeStore } from "./savedNotice";

const saved = {
  clipId: "clip-1",
  filePath: "/clips/clip-1/clip.mp4",
  thumbnailPath: "/clips/clip-1/thumbnail.jpg",
  createdAt: "2026-01-01T00:00:00.000Z",
  durationSec: 18,
  clipPausePointSec: 7.5,
};
const athlete = (id: string, athleteId: string) =>
  ({
    id,
    kind: "athlete",
    center: { x: 0.5, y: 0.5 },
    scale: 1,
    athleteId,
    color: "#fff",
  }) as unknown as DrawingElement;
const run = (sourcePath: string, startSec: number, endSec: number) =>
  ({
    version: 1,
    sourcePath,
    startSec,
    endSec,
    objects: [
      { id: "o1", athleteId: "a2" },
      { id: "o2", athleteId: "a1" },
    ],
    visual: { style: "segmented-rings-v3", color: "#1a76ff" },
    video: { width: 1280, height: 720, fps: 25, durationSec: 600, rotated: false },
  }) as unknown as CommittedTracking;

function prepare(freeze: number, size: { width: number | null; height: number | null }) {
  usePauseSessionStore.setState({
    session: {
      ...idleSession(),
      status: "material",
      sourceRef: "/v/match.mp4",
      pausePointSec: 100,
      clipStartSec: 92.5,
      clipEndSec: 107.5,
      freezeDurationSec: freeze,
    },
  });
  const video = useVideoSessionStore.getState().video;
  useVideoSessionStore.setState({ video: { ...video, fileName: "match.mp4", ...size } });
}

const sentArgs = () =>
  invoke.mock.calls.find(([cmd]) => cmd === "save_clip")?.[1] as Record<string, unknown>;
const clips = () => useLibraryStore.getState().clips;

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  window.__quorvaneLocalFiles = { baseUrl: "http://127.0.0.1:1/t" };
  answers.current = { save_clip: () => saved };
  invoke.mockClear();
  useLibraryStore.setState({ clips: [] });
  useDrawingStore.setState({ elements: [] });
  useTrackingStore.setState({ committed: null });
  useVoiceStore.setState({ failedOriginalVideoAttach: null });
  useVoiceStore.getState().reset();
  useAppErrorStore.getState().clear();
  useSavedNoticeStore.setState({ visible: false });
});

describe("saving the prepared clip", () => {
  it("shows a placeholder, sends the overlays and the athletes, and ends idle", async () => {
    prepare(3, { width: 1920, height: 1080 });
    useDrawingStore.setState({ elements: [athlete("e1", "a1"), athlete("e2", "a3")] });
    useTrackingStore.setState({ committed: run("/v/match.mp4", 95, 120) });
    const saving = saveClip();
    expect(clips()[0]).toMatchObject({
      saveStatus: "processing",
      hasDrawings: true,
      hasTracking: true,
      durationSec: 15,
      athleteIds: ["a1", "a3", "a2"],
    });
    expect(usePauseSessionStore.getState().session.status).toBe("saving");
    await saving;
    expect(sentArgs()).toMatchObject({
      source: "/v/match.mp4",
      sourceDisplayName: "match.mp4",
      startSec: 92.5,
      endSec: 107.5,
      pausePointSec: 100,
      locationType: "workspace",
      locationId: null,
      freezeDurationSec: 3,
      drawing: {
        drawingPointSec: 7.5,
        overlayFramesPngBase64: ["D1", "D2"],
        overlayFps: 12,
        overlayWidth: 1920,
        overlayHeight: 1080,
      },
      tracking: {
        trackingPointSec: 2.5,
        overlayFramesPngBase64: ["T1"],
        overlayFps: 25,
        overlayWidth: 1280,
      },
    });
    expect(clips()).toHaveLength(1);
    expect(clips()[0]).toMatchObject({
      id: "clip-1",
      filePath: saved.filePath,
      hasDrawings: true,
      hasTracking: true,
      sourceStartSec: 92.5,
    });
    expect(clips()[0].saveStatus).toBeUndefined();
    expect(clips()[0].thumbnailUrl).toContain("thumbnail.jpg");
    expect(invoke).toHaveBeenCalledWith("set_clip_athletes", {
      clipId: "clip-1",
      athleteIds: ["a1", "a3", "a2"],
    });
    expect(usePauseSessionStore.getState().session.status).toBe("idle");
    expect(useSavedNoticeStore.getState().visible).toBe(true);
    expect(invoke.mock.calls.some(([cmd]) => cmd === "get_local_storage_stats")).toBe(true);
  });

  it("asks for uploads and names them in place of the frame texts", async () => {
    prepare(3, { width: 1920, height: 1080 });
    useDrawingStore.setState({ elements: [athlete("e1", "a1")] });
    useTrackingStore.setState({ committed: run("/v/match.mp4", 95, 120) });
    const drawingUpload = { uploadId: "d", frames: ["0", ""] };
    const trackingUpload = { uploadId: "t", frames: ["0"] };
    rasterized.drawing.mockReturnValueOnce({ framesBase64: [], fps: 12, uploaded: drawingUpload });
    rasterized.tracking.mockReturnValueOnce({
      framesBase64: [],
      fps: 25,
      uploaded: trackingUpload,
    });
    await saveClip();
    expect(rasterized.drawing.mock.lastCall?.at(-1)).toEqual({ upload: true });
    expect(rasterized.tracking.mock.lastCall?.at(-1)).toEqual({ upload: true });
    const { drawing, tracking } = sentArgs() as Record<string, Record<string, unknown>>;
    expect(drawing).toMatchObject({ overlayUpload: drawingUpload, overlayFps: 12 });
    expect(tracking).toMatchObject({ overlayUpload: trackingUpload, overlayFps: 25 });
    expect(drawing).not.toHaveProperty("overlayFramesPngBase64");
    expect(tracking).not.toHaveProperty("overlayFramesPngBase64");
  });

  it("leaves an athlete's page so the new clip shows in the Workspace", async () => {
    prepare(3, { width: 640, height: 360 });
    useAthleteStore.setState({ activeAthleteId: "a1" });
    useLibraryStore.setState({ activePinFolderId: "p1" });
    await saveClip();
    expect(useAthleteStore.getState().activeAthleteId).toBeNull();
    expect(useLibraryStore.getState().activePinFolderId).toBeNull();
  });

  it("drops drawings over live video with a console error", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    prepare(0, { width: 1920, height: 1080 });
    useDrawingStore.setState({ elements: [athlete("e1", "a1")] });
    const saving = saveClip();
    expect(clips()[0]).toMatchObject({ hasDrawings: false, athleteIds: [] });
    await saving;
    expect(error).toHaveBeenCalledWith(
      expect.stringContaining("[saveClip] Drawing elements present"),
    );
    expect(sentArgs().drawing).toBeNull();
  });

  it.each([
    ["a video of unknown size", { width: null, height: null }, null],
    ["tracking on another video", { width: 640, height: 360 }, run("/v/other.mp4", 90, 110)],
    [
      "tracking touching the clip by 1 ms",
      { width: 640, height: 360 },
      run("/v/match.mp4", 107.4995, 130),
    ],
  ])("sends no overlay for %s", async (_, size, committed) => {
    prepare(3, size);
    if (size.width === null) useDrawingStore.setState({ elements: [athlete("e1", "a1")] });
    useTrackingStore.setState({ committed });
    await saveClip();
    const args = sentArgs();
    expect(size.width === null ? args.drawing : args.tracking).toBeNull();
    expect(size.width === null ? clips()[0].hasDrawings : clips()[0].hasTracking).toBe(false);
  });

  it.each([
    ["", "Could not save this clip."],
    ["The source video is missing.", "The source video is missing."],
  ])("a failed save (%j) removes the placeholder and shows the reason", async (text, shown) => {
    prepare(3, { width: 640, height: 360 });
    answers.current.save_clip = () => Promise.reject(text);
    await saveClip();
    expect(clips()).toEqual([]);
    expect(usePauseSessionStore.getState().session).toMatchObject({
      status: "material",
      error: shown,
    });
    expect(useAppErrorStore.getState().message).toBe(shown);
    expect(useSavedNoticeStore.getState().visible).toBe(false);
  });

  it("keeps the saved clip when the pending take cannot be attached", async () => {
    prepare(3, { width: 640, height: 360 });
    useVoiceStore.setState({
      pendingOriginalVideoTake: {
        recordingMode: "still",
        blob: new Blob(["v"]),
        recordedDurationSec: 2,
        syncMode: "kept",
        timestampSec: 100,
        pauseDurationSec: 3,
        amplitudeSamples: [],
      },
    });
    answers.current.attach_voice_to_drawing_event = () => Promise.reject("No voice track.");
    await saveClip();
    expect(invoke).toHaveBeenCalledWith(
      "attach_voice_to_drawing_event",
      expect.objectContaining({ clipId: "clip-1", eventTimestampSec: 7.5, eventDurationSec: 3 }),
    );
    expect(clips()[0]).toMatchObject({ id: "clip-1", durationSec: 18, clipPausePointSec: 7.5 });
    expect(useVoiceStore.getState().pendingOriginalVideoTake).toBeNull();
    expect(useAppErrorStore.getState().message).toBe("No voice track.");
  });

  it("does nothing while a save runs or without a session", async () => {
    usePauseSessionStore.setState({ session: { ...idleSession(), status: "saving" } });
    await saveClip();
    usePauseSessionStore.setState({ session: idleSession() });
    await saveClip();
    expect(invoke).not.toHaveBeenCalledWith("save_clip", expect.anything());
  });
});
