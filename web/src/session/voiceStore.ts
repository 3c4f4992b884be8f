import { create } from "zustand";
import type { SyncMode } from "../libraryData/clipCommands";
import type { VoiceTake } from "../libraryData/libraryTypes";

export type { SyncMode };

export type VoicePhase =
  | "idle"
  | "requesting-permission"
  | "countdown"
  | "recording"
  | "confirming-sync"
  | "saving"
  | "error";

export type RecordingMode = "still" | "playing";

/** Where a take belongs: clip seconds for saved clips, source seconds for the source video. */
export type VoiceTarget = {
  kind: "saved-clip" | "original-video";
  clipId: string | null;
  recordingMode: RecordingMode;
  timestampSec: number;
  durationSec: number;
  existingVoice: VoiceTake | null;
  existingNarrationId: string | null;
};

export type PendingTake = { blob: Blob; durationSec: number };

export type PendingOriginalVideoTake =
  | {
      recordingMode: "still";
      blob: Blob;
      recordedDurationSec: number;
      syncMode: SyncMode;
      timestampSec: number;
      pauseDurationSec: number;
      amplitudeSamples: number[];
    }
  | {
      recordingMode: "playing";
      blob: Blob;
      recordedDurationSec: number;
      startSec: number;
      existingNarrationId: string | null;
      amplitudeSamples: number[];
      previousClipEndSec: number | null;
    };

export type FailedVoiceAttach =
  | {
      recordingMode: "still";
      clipId: string;
      timestampSec: number;
      durationSec: number;
      blob: Blob;
      syncMode: SyncMode;
    }
  | {
      recordingMode: "playing";
      clipId: string;
      startSec: number;
      existingNarrationId: string | null;
      blob: Blob;
    };

type VoiceData = {
  phase: VoicePhase;
  target: VoiceTarget | null;
  countdownValue: number | null;
  elapsedSec: number;
  amplitudeSamples: number[];
  pendingTake: PendingTake | null;
  pendingOriginalVideoTake: PendingOriginalVideoTake | null;
  failedOriginalVideoAttach: FailedVoiceAttach | null;
  pendingNarrationDelete: { clipId: string; narrationId: string } | null;
  error: string | null;
};

type VoiceActions = {
  beginRequestingPermission: (target: VoiceTarget) => void;
  beginCountdown: (n: number) => void;
  beginRecording: () => void;
  tick: (elapsedSec: number, level: number) => void;
  finalize: (blob: Blob, durationSec: number) => void;
  discard: () => void;
  confirmOriginalVideoSync: (syncMode: SyncMode) => void;
  finalizeOriginalVideoPlayingTake: (
    blob: Blob,
    durationSec: number,
    previousClipEndSec?: number | null,
  ) => void;
  takePendingOriginalVideoTake: () => PendingOriginalVideoTake | null;
  setFailedOriginalVideoAttach: (value: FailedVoiceAttach | null) => void;
  confirmOriginalVideoTakeDelete: () => void;
  beginSaving: () => void;
  saveSucceeded: () => void;
  saveFailed: (text: string) => void;
  clearSavedClipError: () => void;
  requestNarrationDelete: (clipId: string, narrationId: string) => void;
  cancelNarrationDelete: () => void;
  reset: () => void;
};

const initial: VoiceData = {
  phase: "idle",
  target: null,
  countdownValue: null,
  elapsedSec: 0,
  amplitudeSamples: [],
  pendingTake: null,
  pendingOriginalVideoTake: null,
  failedOriginalVideoAttach: null,
  pendingNarrationDelete: null,
  error: null,
};

// The keys every finished or abandoned take leaves behind.
const takeCleared: Partial<VoiceData> = {
  phase: "idle",
  target: null,
  elapsedSec: 0,
  amplitudeSamples: [],
  pendingTake: null,
  error: null,
};

/** The state of voice work: the running or last take and what waits to be attached. */
export const useVoiceStore = create<VoiceData & VoiceActions>((set, get) => ({
  ...initial,
  beginRequestingPermission: (target) =>
    set({
      phase: "requesting-permission",
      target,
      countdownValue: null,
      elapsedSec: 0,
      amplitudeSamples: [],
      pendingTake: null,
      error: null,
    }),
  beginCountdown: (n) => set({ phase: "countdown", countdownValue: n }),
  beginRecording: () =>
    set({ phase: "recording", countdownValue: null, elapsedSec: 0, amplitudeSamples: [] }),
  tick: (elapsedSec, level) => {
    if (get().phase !== "recording") return;
    set({ elapsedSec, amplitudeSamples: [...get().amplitudeSamples, level] });
  },
  finalize: (blob, durationSec) =>
    set({ phase: "confirming-sync", pendingTake: { blob, durationSec } }),
  discard: () => set({ ...takeCleared, countdownValue: null }),
  confirmOriginalVideoSync: (syncMode) => {
    const { target, pendingTake, amplitudeSamples } = get();
    if (!target || !pendingTake) return;
    set({
      ...takeCleared,
      pendingOriginalVideoTake: {
        recordingMode: "still",
        blob: pendingTake.blob,
        recordedDurationSec: pendingTake.durationSec,
        syncMode,
        timestampSec: target.timestampSec,
        pauseDurationSec: target.durationSec,
        amplitudeSamples,
      },
    });
  },
  finalizeOriginalVideoPlayingTake: (blob, durationSec, previousClipEndSec = null) => {
    const { target, amplitudeSamples } = get();
    if (!target) return;
    set({
      ...takeCleared,
      pendingOriginalVideoTake: {
        recordingMode: "playing",
        blob,
        recordedDurationSec: durationSec,
        startSec: target.timestampSec,
        existingNarrationId: target.existingNarrationId,
        amplitudeSamples,
        previousClipEndSec,
      },
    });
  },
  takePendingOriginalVideoTake: () => {
    const take = get().pendingOriginalVideoTake;
    set({ pendingOriginalVideoTake: null });
    return take;
  },
  setFailedOriginalVideoAttach: (value) => set({ failedOriginalVideoAttach: value }),
  confirmOriginalVideoTakeDelete: () => set({ pendingOriginalVideoTake: null }),
  beginSaving: () => set({ phase: "saving", error: null }),
  saveSucceeded: () => set(takeCleared),
  saveFailed: (text) => set({ phase: "error", pendingTake: null, error: text }),
  clearSavedClipError: () => {
    const { phase, target } = get();
    if (phase !== "error" || target?.kind === "original-video") return;
    set({ phase: "idle", error: null });
  },
  requestNarrationDelete: (clipId, narrationId) =>
    set({ pendingNarrationDelete: { clipId, narrationId } }),
  cancelNarrationDelete: () => set({ pendingNarrationDelete: null }),
  // A take whose attach to its saved clip failed belongs to that clip, not to the video on
  // screen: it stays, with its Try Again, when another video or clip is opened.
  reset: () => set({ ...initial, failedOriginalVideoAttach: get().failedOriginalVideoAttach }),
}));
