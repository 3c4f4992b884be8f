// A committed tracking run goes into the clip whose range holds it; a save whose range
// leaves it out is asked about first, so the run is never dropped without a word.
import { create } from "zustand";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { trackingOverlapWithClip } from "../trackingData/trackingModel";
import { useTrackingStore } from "../trackingData/trackingStore";
import { saveClip } from "./saveClip";

export type LeftOutRun = { startSec: number; endSec: number };

type TrackingLeftOutState = {
  /** The run a save waits on the user's answer about. */
  asking: LeftOutRun | null;
  setAsking: (asking: LeftOutRun | null) => void;
};

export const useTrackingLeftOutStore = create<TrackingLeftOutState>((set) => ({
  asking: null,
  setAsking: (asking) => set({ asking }),
}));

/** The committed run that the prepared clip's range does not reach, or null. */
export function trackingLeftOut(): LeftOutRun | null {
  const run = useTrackingStore.getState().committed;
  const { sourceRef, clipStartSec, clipEndSec } = usePauseSessionStore.getState().session;
  if (!run || sourceRef === null || clipStartSec === null || clipEndSec === null) return null;
  if (trackingOverlapWithClip(run, sourceRef, clipStartSec, clipEndSec)) return null;
  return { startSec: run.startSec, endSec: run.endSec };
}

/**
 * Saves the prepared clip unless it would leave the run out: then asks. True when saved.
 * `pressedAtMs` is the page-clock time of the press that asked for the save.
 */
export async function requestSaveClip(pressedAtMs?: number): Promise<boolean> {
  const leftOut = trackingLeftOut();
  if (leftOut) {
    useTrackingLeftOutStore.getState().setAsking(leftOut);
    return false;
  }
  await saveClip(pressedAtMs);
  return true;
}

/** The user's answer, pressed at `pressedAtMs`: save without the run, or keep preparing the clip. */
export async function answerTrackingLeftOut(save: boolean, pressedAtMs?: number): Promise<boolean> {
  useTrackingLeftOutStore.getState().setAsking(null);
  if (save) await saveClip(pressedAtMs);
  return save;
}
