import { create } from "zustand";

type PauseSelectionState = {
  /** A pause edit on a saved clip is being rendered. */
  processing: boolean;
};

export const usePauseSelectionStore = create<PauseSelectionState>(() => ({ processing: false }));
