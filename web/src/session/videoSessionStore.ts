import { create } from "zustand";
import type { VideoMetadata } from "./mediaCommands";

export type VideoMode = "full_match" | "clip_preview";
export type VideoStatus = "idle" | "loading" | "ready" | "playing" | "paused" | "error";

export type VideoState = {
  fileName: string;
  sourcePath: string;
  assetUrl: string;
  mode: VideoMode;
  durationSec: number | null;
  width: number | null;
  height: number | null;
  fps: number | null;
  hasAudio: boolean | null;
  status: VideoStatus;
  currentTimeSec: number;
  speed: number;
  error: string | null;
  sourceMissing: boolean;
  /** The file the scrubbing copy's element starts with (its first piece); null before. */
  scrubAssetUrl: string | null;
};

export type ReturnPoint = {
  sourcePath: string;
  assetUrl: string;
  fileName: string;
  currentTimeSec: number;
};

export type SourcePreload = {
  sourcePath: string;
  assetUrl: string;
  fileName: string;
  durationSec: number;
  resumeSec: number;
  onReveal?: () => void;
};

export type PendingCloudSource = {
  sourcePath: string;
  assetUrl: string;
  fileName: string;
  mode: "full_match";
  status: "waiting" | "ready";
  startedAtMs: number;
  progressPercent: number | null;
};

export type OpenSourceArgs = {
  sourcePath: string;
  assetUrl: string;
  fileName: string;
  mode?: VideoMode;
};

type VideoSessionState = {
  video: VideoState;
  sourceGeneration: number;
  returnPoint: ReturnPoint | null;
  pendingSeekSec: number | null;
  pendingAutoplaySuppressed: boolean;
  pendingSourcePreload: SourcePreload | null;
  resyncInFlight: boolean;
  pausedSeekPulse: { deltaSec: number; id: number } | null;
  audioPreparing: boolean;
  pendingCloudSource: PendingCloudSource | null;

  openSource: (args: OpenSourceArgs) => number;
  closeSource: () => void;
  /** Plays another file of the same open source (a playable copy) from where it was. */
  setPlaybackAsset: (assetUrl: string) => void;
  setScrubAsset: (scrubAssetUrl: string | null) => void;
  setNativeMetadata: (meta: { durationSec: number; width: number; height: number }) => void;
  setFirstFrameReady: () => void;
  applyProbeResult: (meta: Pick<VideoMetadata, "durationSec" | "fps" | "hasAudio">) => void;
  setStatus: (status: VideoStatus) => void;
  setCurrentTime: (sec: number) => void;
  setSpeed: (speed: number) => void;
  setSpeedIndex: (index: number) => void;
  setError: (message: string) => void;
  setSourceMissing: (message: string) => void;
  setReturnPoint: (point: ReturnPoint | null) => void;
  setPendingSeekSec: (sec: number | null) => void;
  setPendingAutoplaySuppressed: (flag: boolean) => void;
  setPendingSourcePreload: (preload: SourcePreload | null) => void;
  setResyncInFlight: (flag: boolean) => void;
  setAudioPreparing: (flag: boolean) => void;
  setPendingCloudSource: (pending: PendingCloudSource | null) => void;
  markPendingCloudSourceReady: () => void;
  setPendingCloudSourceProgress: (sourcePath: string, percent: number | null) => void;
  showPausedSeekIndicator: (deltaSec: number) => void;
};

export const speedLadder = [0.25, 0.5, 1, 1.5, 2, 3, 4, 8, 16] as const;
export const defaultSpeedIndex = 2;
export const slowMotionLadder = [0.5, 0.25] as const;
export const shuttleSpeedLadder = [16, 8, 4, 3, 2, 1.5, 1, -1, -1.5, -2, -3, -4, -8, -16] as const;
export const shuttleNormalIndex = 6;

export const speedAtIndex = (index: number): number => speedLadder[index] ?? 1;

export const defaultVideo: VideoState = {
  fileName: "",
  sourcePath: "",
  assetUrl: "",
  mode: "full_match",
  durationSec: null,
  width: null,
  height: null,
  fps: null,
  hasAudio: null,
  status: "idle",
  currentTimeSec: 0,
  speed: 1,
  error: null,
  sourceMissing: false,
  scrubAssetUrl: null,
};

/** The one open video and the hand-over fields by which flows steer its element. */
export const useVideoSessionStore = create<VideoSessionState>((set, get) => {
  const patchVideo = (patch: Partial<VideoState>) => set({ video: { ...get().video, ...patch } });
  return {
    video: defaultVideo,
    sourceGeneration: 0,
    returnPoint: null,
    pendingSeekSec: null,
    pendingAutoplaySuppressed: false,
    pendingSourcePreload: null,
    resyncInFlight: false,
    pausedSeekPulse: null,
    audioPreparing: false,
    pendingCloudSource: null,

    openSource: ({ sourcePath, assetUrl, fileName, mode = "full_match" }) => {
      const generation = get().sourceGeneration + 1;
      // A seek or pause still waiting for the file before (its first frame had not come)
      // is not this file's: the opener sets this file's own after opening it.
      set({
        sourceGeneration: generation,
        audioPreparing: false,
        pendingSeekSec: null,
        pendingAutoplaySuppressed: false,
        video: { ...defaultVideo, sourcePath, assetUrl, fileName, mode, status: "loading" },
      });
      return generation;
    },
    closeSource: () =>
      set({
        sourceGeneration: get().sourceGeneration + 1,
        video: defaultVideo,
        returnPoint: null,
        pendingSeekSec: null,
        pendingSourcePreload: null,
        pendingAutoplaySuppressed: false,
        audioPreparing: false,
        resyncInFlight: false,
      }),
    setPlaybackAsset: (assetUrl) => {
      const { video } = get();
      set({
        pendingSeekSec: video.currentTimeSec > 0 ? video.currentTimeSec : null,
        pendingAutoplaySuppressed: video.status === "paused",
        video: { ...video, assetUrl, status: "loading", error: null },
      });
    },
    setScrubAsset: (scrubAssetUrl) => patchVideo({ scrubAssetUrl }),
    setNativeMetadata: ({ durationSec, width, height }) => {
      const { video } = get();
      patchVideo({ durationSec: video.durationSec ?? durationSec, width, height });
    },
    setFirstFrameReady: () => {
      if (get().video.status === "loading") patchVideo({ status: "ready" });
    },
    applyProbeResult: (meta) => {
      const { video } = get();
      patchVideo({
        durationSec: meta.durationSec ? meta.durationSec : video.durationSec,
        fps: meta.fps ? meta.fps : video.fps,
        hasAudio: meta.hasAudio,
      });
    },
    setStatus: (status) => patchVideo({ status }),
    setCurrentTime: (currentTimeSec) => patchVideo({ currentTimeSec }),
    setSpeed: (speed) => patchVideo({ speed }),
    setSpeedIndex: (index) => patchVideo({ speed: speedAtIndex(index) }),
    setError: (error) => patchVideo({ status: "error", error }),
    setSourceMissing: (error) => patchVideo({ status: "error", error, sourceMissing: true }),
    setReturnPoint: (returnPoint) => set({ returnPoint }),
    setPendingSeekSec: (pendingSeekSec) => set({ pendingSeekSec }),
    setPendingAutoplaySuppressed: (pendingAutoplaySuppressed) => set({ pendingAutoplaySuppressed }),
    setPendingSourcePreload: (pendingSourcePreload) => set({ pendingSourcePreload }),
    setResyncInFlight: (resyncInFlight) => set({ resyncInFlight }),
    setAudioPreparing: (audioPreparing) => set({ audioPreparing }),
    setPendingCloudSource: (pendingCloudSource) => set({ pendingCloudSource }),
    markPendingCloudSourceReady: () => {
      const pending = get().pendingCloudSource;
      if (pending?.status === "waiting")
        set({ pendingCloudSource: { ...pending, status: "ready" } });
    },
    setPendingCloudSourceProgress: (sourcePath, progressPercent) => {
      const pending = get().pendingCloudSource;
      if (pending?.sourcePath === sourcePath) {
        set({ pendingCloudSource: { ...pending, progressPercent } });
      }
    },
    showPausedSeekIndicator: (deltaSec) =>
      set({ pausedSeekPulse: { deltaSec, id: (get().pausedSeekPulse?.id ?? 0) + 1 } }),
  };
});

/** True while a chosen video still waits for its cloud download. */
export function useIsCloudSourceWaiting(): boolean {
  return useVideoSessionStore((state) => state.pendingCloudSource?.status === "waiting");
}

export const isVideoOpen = () => useVideoSessionStore.getState().video.sourcePath !== "";
