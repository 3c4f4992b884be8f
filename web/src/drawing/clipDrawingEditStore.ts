import { create } from "zustand";

type ClipDrawingEditState = {
  /** The drawing of the saved clip on screen has unsaved changes. */
  dirty: boolean;
  /** Its save runs; playback and voice operations on saved clips wait meanwhile. */
  saving: boolean;
};

export const useClipDrawingEditStore = create<ClipDrawingEditState>(() => ({
  dirty: false,
  saving: false,
}));
