// Ties the tracking session to the video and to the drawing tools.
import { useDrawingColorDefaultStore, useDrawingStore } from "./drawingStore";
import { pauseVideo, playVideo, shownVideoTime, stopEndFrameNudge } from "./playbackController";
import { useVideoSessionStore } from "./videoSessionStore";
import { trackingColorsFromDrawing } from "../trackingData/trackingModel";
import {
  isTrackingActive,
  type ObjectColors,
  useTrackingStore,
} from "../trackingData/trackingStore";

const store = () => useTrackingStore.getState();
const video = () => useVideoSessionStore.getState().video;
const currentTime = () => shownVideoTime() ?? video().currentTimeSec;

export function canStartTracking(): boolean {
  const v = video();
  return (
    v.mode === "full_match" && v.sourcePath !== "" && v.status !== "loading" && v.status !== "error"
  );
}

let watching = false;

/** One subscription for the page's life that keeps the session in step with the video. */
export function watchVideoForTracking(): void {
  if (watching) return;
  watching = true;
  useVideoSessionStore.subscribe((state, previous) => {
    const now = state.video;
    const before = previous.video;
    const s = store();
    if (now.sourcePath !== before.sourcePath) {
      if (s.phase !== "idle" || s.committed) void s.reset();
      return;
    }
    if (s.phase === "idle") return;
    if (now.status !== before.status) {
      if (now.status === "paused" && isTrackingActive() && !s.endAdjust) {
        stopEndFrameNudge();
        s.beginEndAdjust(currentTime());
      } else if (now.status === "playing") {
        stopEndFrameNudge();
        if (s.endAdjust) s.resumeFromEndAdjust();
        else if (s.phase === "selecting") void s.reset();
      }
    }
    const seedTime = s.objects[0]?.seed.timeSec;
    if (
      s.phase === "selecting" &&
      seedTime !== undefined &&
      now.currentTimeSec !== before.currentTimeSec &&
      Math.abs(now.currentTimeSec - seedTime) > 0.05
    ) {
      s.clearObjects();
    }
  });
}

export async function beginTrackingSession(
  sourcePath: string,
  options: { newObjectColors?: ObjectColors } = {},
) {
  watchVideoForTracking();
  await store().beginSession(sourcePath, options);
}

/** `askedAtMs`: when the press was made, as for `pauseVideo`. */
export async function toggleTracking(askedAtMs?: number): Promise<void> {
  if (isTrackingActive()) return;
  if (store().phase === "selecting") return store().reset();
  if (!canStartTracking()) return;
  if (video().status === "playing") pauseVideo({ skipPausePointUpdate: true, askedAtMs });
  useDrawingStore.getState().setActiveTool(null);
  const colors = trackingColorsFromDrawing(
    useDrawingStore.getState(),
    useDrawingColorDefaultStore.getState().primaryColor,
  );
  await beginTrackingSession(video().sourcePath, { newObjectColors: colors });
}

export function cancelTrackingSelection(): void {
  if (store().phase === "selecting") void store().reset();
}

export const addTrackedObjectAtPlayhead = (click: { x: number; y: number }) =>
  store().addObjectFromClick({ timeSec: currentTime(), click });

export async function startTrackingAndPlay(): Promise<void> {
  await store().startTracking();
  playVideo();
}

export async function endTrackingAtAdjustedFrame() {
  return store().endAdjust ? store().commitSegment() : null;
}

export const resetTracking = () => store().reset();
export const discardCommittedTracking = () => store().discardCommitted();
