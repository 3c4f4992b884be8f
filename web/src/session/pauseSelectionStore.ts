import { create } from "zustand";
import { logDiagnostic } from "../base/logDiagnostic";

/** A pause of the saved clip on screen, with its length and the clip's length before an edit. */
export type SelectedPause = {
  timestampSec: number;
  oldDurationSec: number;
  clipDurationBeforeEditSec: number;
};

type PauseSelectionData = {
  selected: SelectedPause | null;
  dragProposedDurationSec: number | null;
  pendingConfirmDurationSec: number | null;
  /** A pause edit on a saved clip is being rendered. */
  processing: boolean;
  processingKind: "change" | "delete" | null;
  error: string | null;
  pendingDeleteTarget: SelectedPause | null;
};

type PauseSelectionActions = {
  selectEvent: (pause: SelectedPause) => void;
  clearSelection: () => void;
  updateDragProposedDuration: (sec: number) => void;
  requestConfirmation: (sec: number) => void;
  cancelConfirmation: () => void;
  requestDeleteConfirmation: (pause: SelectedPause) => void;
  cancelDeleteConfirmation: () => void;
  beginProcessing: (kind: "change" | "delete") => void;
  processingSucceeded: () => void;
  processingFailed: (text: string) => void;
  clearError: () => void;
  reset: () => void;
};

const initial: PauseSelectionData = {
  selected: null,
  dragProposedDurationSec: null,
  pendingConfirmDurationSec: null,
  processing: false,
  processingKind: null,
  error: null,
  pendingDeleteTarget: null,
};

const noProposal = { dragProposedDurationSec: null, pendingConfirmDurationSec: null };

// A reader of the log wants to know which pause stopped being the voice target, once: a
// line for each selection that goes away, none for clearing what was already clear.
function logCleared(message: string, selected: SelectedPause | null): void {
  if (selected) logDiagnostic(message, { cleared: selected });
}

export const usePauseSelectionStore = create<PauseSelectionData & PauseSelectionActions>(
  (set, get) => ({
    ...initial,
    selectEvent: (pause) => {
      logDiagnostic("[voice-target-trace] selectEvent", pause);
      set({ selected: pause, ...noProposal, error: null });
    },
    clearSelection: () => {
      logCleared("[voice-target-trace] clearSelection", get().selected);
      set({ selected: null, ...noProposal, error: null });
    },
    updateDragProposedDuration: (sec) => set({ dragProposedDurationSec: sec }),
    requestConfirmation: (sec) => set({ pendingConfirmDurationSec: sec }),
    cancelConfirmation: () => set(noProposal),
    requestDeleteConfirmation: (pause) => set({ pendingDeleteTarget: pause, error: null }),
    cancelDeleteConfirmation: () => set({ pendingDeleteTarget: null }),
    beginProcessing: (kind) => set({ processing: true, processingKind: kind, error: null }),
    processingSucceeded: () => {
      logDiagnostic("[voice-target-trace] processingSucceeded (clears selected)");
      set(initial);
    },
    processingFailed: (text) =>
      set({
        ...noProposal,
        pendingDeleteTarget: null,
        processing: false,
        processingKind: null,
        error: text,
      }),
    clearError: () => set({ error: null }),
    reset: () => {
      logCleared("[voice-target-trace] reset (clears selected)", get().selected);
      set(initial);
    },
  }),
);
