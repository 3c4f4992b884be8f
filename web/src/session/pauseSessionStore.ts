import { create } from "zustand";
import { currentDictionary } from "../i18n";
import { undoManager } from "../base/undoManager";
import { registerSaveGuard } from "../libraryData/saveGuards";
import {
  useClipTimingPreferenceStore,
  useFreezeDurationPreferenceStore,
} from "./clipTimingPreferences";
import {
  clampClipEdge,
  clipWindowForPause,
  DEFAULT_FREEZE_SEC,
  normalizeFreezeSec,
  shiftClipWindow,
  voiceSyncFreezeSec,
} from "./pauseSessionMath";

export type PauseStatus = "idle" | "temporary" | "material" | "saving";

export type PauseSession = {
  status: PauseStatus;
  sourceRef: string | null;
  pausePointSec: number | null;
  clipStartSec: number | null;
  clipEndSec: number | null;
  hasDrawings: boolean;
  freezeDurationSec: number;
  error: string | null;
  savingContent: { hasDrawings: boolean; hasVoice: boolean } | null;
};

export const idleSession = (): PauseSession => ({
  status: "idle",
  sourceRef: null,
  pausePointSec: null,
  clipStartSec: null,
  clipEndSec: null,
  hasDrawings: false,
  freezeDurationSec: DEFAULT_FREEZE_SEC,
  error: null,
  savingContent: null,
});

type Pulse<T> = (T & { id: number }) | null;

// Emptying the drawings when the freeze goes to 0 lives with the drawing store; it
// registers here so the two stores need not import each other.
let clearDrawings: () => boolean = () => false;
export function onFreezeClearsDrawings(clear: () => boolean): void {
  clearDrawings = clear;
}

type PauseSessionState = {
  session: PauseSession;
  recordingModePulse: Pulse<{ mode: "playing" | "still" }>;
  freezeDurationChoicePrompt: Pulse<{ sec: number }>;
  drawingsClearedPulse: Pulse<object>;
  startTemporarySession: (sourceRef: string, pause: number, duration: number) => void;
  markMaterial: () => void;
  setHasDrawings: (hasDrawings: boolean) => void;
  discardIfTemporary: () => void;
  reset: () => void;
  movePausePoint: (sourceRef: string, pause: number, duration: number) => void;
  setClipStartLive: (t: number, duration: number) => void;
  setClipEndLive: (t: number, duration: number) => void;
  setClipWholeFrameLive: (
    start: number,
    length: number,
    pauseOffset: number,
    duration: number,
  ) => void;
  commitClipStartChange: (before: number, after: number) => void;
  commitClipEndChange: (before: number, after: number) => void;
  commitClipWholeFrameChange: (
    start0: number,
    end0: number,
    pause0: number,
    start1: number,
    end1: number,
    pause1: number,
  ) => void;
  setFreezeDurationSec: (sec: number) => void;
  requireMinimumFreezeDurationForDrawing: () => void;
  setFreezeDurationSecFromVoiceSync: (sec: number) => void;
  showRecordingModePulse: (mode: "playing" | "still") => void;
  beginSaving: (content: { hasDrawings: boolean; hasVoice: boolean }) => void;
  saveSucceeded: (session: PauseSession) => void;
  saveFailed: (text: string, session: PauseSession) => void;
  hasUnsavedMaterialSession: () => boolean;
};

const nextPulse = <T extends object>(previous: Pulse<object>, value: T) => ({
  ...value,
  id: (previous?.id ?? 0) + 1,
});

const editable = (s: PauseSession) => s.status === "temporary" || s.status === "material";

export const usePauseSessionStore = create<PauseSessionState>((set, get) => {
  const update = (patch: Partial<PauseSession>) => set({ session: { ...get().session, ...patch } });
  const timedWindow = (pause: number, duration: number) => {
    const { beforeSec, afterSec } = useClipTimingPreferenceStore.getState();
    return clipWindowForPause(pause, duration, beforeSec, afterSec);
  };
  const commit = (id: string, label: string, apply: () => void, revert: () => void) =>
    undoManager.execute({ id: `${id}${Date.now()}`, label, do: apply, undo: revert });

  return {
    session: idleSession(),
    recordingModePulse: null,
    freezeDurationChoicePrompt: null,
    drawingsClearedPulse: null,

    startTemporarySession: (sourceRef, pause, duration) =>
      set({
        session: {
          ...idleSession(),
          status: "temporary",
          sourceRef,
          pausePointSec: pause,
          ...timedWindow(pause, duration),
          freezeDurationSec: useFreezeDurationPreferenceStore.getState().freezeDurationSec,
        },
      }),
    markMaterial: () => {
      if (get().session.status === "temporary") update({ status: "material" });
    },
    setHasDrawings: (hasDrawings) => update({ hasDrawings }),
    discardIfTemporary: () => {
      if (get().session.status === "temporary") set({ session: idleSession() });
    },
    reset: () => set({ session: idleSession() }),

    movePausePoint: (sourceRef, pause, duration) => {
      const s = get().session;
      if (s.status === "saving") return;
      if (s.status === "idle") return get().startTemporarySession(sourceRef, pause, duration);
      if (s.status === "temporary") {
        return update({ pausePointSec: pause, ...timedWindow(pause, duration), error: null });
      }
      update({ pausePointSec: pause, error: null });
    },
    setClipStartLive: (t, duration) => {
      const s = get().session;
      if (!editable(s) || s.clipEndSec === null || s.pausePointSec === null) return;
      update({
        clipStartSec: clampClipEdge("start", t, s.clipEndSec, duration, s.pausePointSec),
        status: "material",
        error: null,
      });
    },
    setClipEndLive: (t, duration) => {
      const s = get().session;
      if (!editable(s) || s.clipStartSec === null || s.pausePointSec === null) return;
      update({
        clipEndSec: clampClipEdge("end", t, s.clipStartSec, duration, s.pausePointSec),
        status: "material",
        error: null,
      });
    },
    setClipWholeFrameLive: (start, length, pauseOffset, duration) => {
      const s = get().session;
      if (!editable(s) || s.clipStartSec === null || s.clipEndSec === null) return;
      const window = shiftClipWindow(start, length, duration);
      update({ ...window, pausePointSec: window.clipStartSec + pauseOffset, status: "material" });
    },
    commitClipStartChange: (before, after) => {
      if (before === after) return;
      const label = currentDictionary().workspace.adjustClipStartLabel;
      commit(
        "clip-start-",
        label,
        () => update({ clipStartSec: after, status: "material" }),
        () => update({ clipStartSec: before, status: "material" }),
      );
    },
    commitClipEndChange: (before, after) => {
      if (before === after) return;
      const label = currentDictionary().workspace.adjustClipEndLabel;
      commit(
        "clip-end-",
        label,
        () => update({ clipEndSec: after, status: "material" }),
        () => update({ clipEndSec: before, status: "material" }),
      );
    },
    commitClipWholeFrameChange: (start0, end0, pause0, start1, end1, pause1) => {
      if (start0 === start1 && end0 === end1 && pause0 === pause1) return;
      const label = currentDictionary().workspace.adjustClipRangeLabel;
      commit(
        "clip-whole-frame-",
        label,
        () =>
          update({
            clipStartSec: start1,
            clipEndSec: end1,
            pausePointSec: pause1,
            status: "material",
          }),
        () =>
          update({
            clipStartSec: start0,
            clipEndSec: end0,
            pausePointSec: pause0,
            status: "material",
          }),
      );
    },

    setFreezeDurationSec: (sec) => {
      if (!editable(get().session)) return;
      const freeze = normalizeFreezeSec(sec);
      if (freeze === 0 && clearDrawings()) {
        update({ status: "material", freezeDurationSec: 0 });
        set({ drawingsClearedPulse: nextPulse(get().drawingsClearedPulse, {}) });
        return;
      }
      update({ status: "material", freezeDurationSec: freeze });
    },
    requireMinimumFreezeDurationForDrawing: () => {
      const s = get().session;
      if (!editable(s) || s.freezeDurationSec !== 0) return;
      update({ freezeDurationSec: 1, status: "material" });
      set({ freezeDurationChoicePrompt: nextPulse(get().freezeDurationChoicePrompt, { sec: 1 }) });
    },
    setFreezeDurationSecFromVoiceSync: (sec) => {
      if (!editable(get().session)) return;
      update({ freezeDurationSec: voiceSyncFreezeSec(sec), status: "material" });
    },
    showRecordingModePulse: (mode) =>
      set({ recordingModePulse: nextPulse(get().recordingModePulse, { mode }) }),

    beginSaving: (content) => {
      if (!editable(get().session)) return;
      update({ status: "saving", error: null, savingContent: content });
    },
    saveSucceeded: (session) => {
      if (get().session === session) set({ session: idleSession() });
    },
    saveFailed: (text, session) => {
      const s = get().session;
      if (s !== session || s.status !== "saving") return;
      update({ status: "material", error: text, savingContent: null });
    },
    hasUnsavedMaterialSession: () => get().session.status === "material",
  };
});

registerSaveGuard("unsaved", () => usePauseSessionStore.getState().hasUnsavedMaterialSession());
registerSaveGuard("saving", () => usePauseSessionStore.getState().session.status === "saving");
