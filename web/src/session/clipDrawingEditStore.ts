import { create } from "zustand";
import { registerSaveGuard } from "../libraryData/saveGuards";

type ClipDrawingEdit = {
  activeClipId: string | null;
  drawingPointSec: number | null;
  dirty: boolean;
  saving: boolean;
  error: string | null;
};

const noClipDrawingEdit: ClipDrawingEdit = {
  activeClipId: null,
  drawingPointSec: null,
  dirty: false,
  saving: false,
  error: null,
};

/** The drawing edit of a saved clip shown in "clip_preview" mode. */
export const useClipDrawingEditStore = create<
  ClipDrawingEdit & {
    setDrawingPoint: (clipId: string, sec: number) => void;
    markDirty: () => void;
    beginSaving: () => void;
    saveSucceeded: () => void;
    saveFailed: (text: string) => void;
    discardUnsaved: () => void;
    reset: () => void;
  }
>((set, get) => ({
  ...noClipDrawingEdit,
  setDrawingPoint: (clipId, sec) =>
    set({
      activeClipId: clipId,
      drawingPointSec: sec,
      dirty: get().activeClipId === clipId ? get().dirty : false,
      error: null,
    }),
  markDirty: () => {
    if (!get().saving) set({ dirty: true });
  },
  beginSaving: () => set({ saving: true, error: null }),
  saveSucceeded: () => set({ saving: false, dirty: false, error: null }),
  saveFailed: (text) => set({ saving: false, error: text }),
  discardUnsaved: () => set({ dirty: false, error: null }),
  reset: () => set(noClipDrawingEdit),
}));

registerSaveGuard("saving", () => useClipDrawingEditStore.getState().saving);
registerSaveGuard("unsaved", () => useClipDrawingEditStore.getState().dirty);
