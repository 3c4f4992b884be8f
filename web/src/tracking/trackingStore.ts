import { create } from "zustand";

export type TrackingPhase = "idle" | "selecting" | "tracking" | "stopped";

export type TrackedVideo = { width: number; height: number; fps: number };

export type CommittedTrackingRun = {
  sourcePath: string;
  startSec: number;
  endSec: number;
  objects: Array<{ athleteId?: string }>;
  visual: unknown;
  video: TrackedVideo;
};

type TrackingState = {
  phase: TrackingPhase;
  startSec: number | null;
  /** The end frame of the run being adjusted while the video is paused. */
  endAdjust: { frameSec: number } | null;
  video: TrackedVideo | null;
  committed: CommittedTrackingRun | null;
  setEndFrame: (sec: number) => void;
};

export const useTrackingStore = create<TrackingState>((set, get) => ({
  phase: "idle",
  startSec: null,
  endAdjust: null,
  video: null,
  committed: null,
  setEndFrame: (frameSec) => {
    if (get().endAdjust) set({ endAdjust: { frameSec } });
  },
}));

export const isTrackingActive = (): boolean => {
  const { phase } = useTrackingStore.getState();
  return phase === "tracking" || phase === "stopped";
};

/** One frame in seconds; a frame of 25 fps when the rate is unknown. */
export const frameDuration = (fps: number | null | undefined): number =>
  typeof fps === "number" && Number.isFinite(fps) && fps > 0 ? 1 / fps : 1 / 25;
