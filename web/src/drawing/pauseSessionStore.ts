import { create } from "zustand";
import {
  useClipTimingPreferenceStore,
  useFreezeDurationPreferenceStore,
} from "./clipTimingPreferences";

export type PauseSessionStatus = "idle" | "temporary" | "material" | "saving";

export type PauseSession = {
  status: PauseSessionStatus;
  sourceRef: string | null;
  pausePointSec: number | null;
  clipStartSec: number | null;
  clipEndSec: number | null;
  freezeDurationSec: number;
  savingContent: { hasDrawings: boolean; hasVoice: boolean } | null;
  error: string | null;
};

type Pulse<T = object> = (T & { id: number }) | null;

type PauseSessionState = {
  session: PauseSession;
  recordingModePulse: Pulse<{ mode: "playing" | "still" }>;
  drawingsClearedPulse: Pulse;
  /** Starts a clip session around the pause point, or moves the pause point of one. */
  movePausePoint: (sourceRef: string, pausePointSec: number, durationSec: number) => void;
  reset: () => void;
};

const idleSession = (): PauseSession => ({
  status: "idle",
  sourceRef: null,
  pausePointSec: null,
  clipStartSec: null,
  clipEndSec: null,
  freezeDurationSec: useFreezeDurationPreferenceStore.getState().sec,
  savingContent: null,
  error: null,
});

// A duration that is not known yet leaves the window open at the end.
function clipWindow(pausePointSec: number, durationSec: number) {
  const { beforeSec, afterSec } = useClipTimingPreferenceStore.getState();
  const end =
    durationSec > 0 ? Math.min(durationSec, pausePointSec + afterSec) : pausePointSec + afterSec;
  return { clipStartSec: Math.max(0, pausePointSec - beforeSec), clipEndSec: end };
}

export const usePauseSessionStore = create<PauseSessionState>((set, get) => ({
  session: idleSession(),
  recordingModePulse: null,
  drawingsClearedPulse: null,
  movePausePoint: (sourceRef, pausePointSec, durationSec) => {
    const { session } = get();
    if (session.status === "saving") return;
    if (session.status === "material") {
      set({ session: { ...session, pausePointSec } });
      return;
    }
    set({
      session: {
        ...(session.status === "idle" ? idleSession() : session),
        status: "temporary",
        sourceRef,
        pausePointSec,
        ...clipWindow(pausePointSec, durationSec),
      },
    });
  },
  reset: () => set({ session: idleSession() }),
}));
