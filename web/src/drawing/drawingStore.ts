import { create } from "zustand";

export type DrawingElement = { id: string; kind: string; athleteId?: string };

type DrawingState = {
  elements: DrawingElement[];
  selectedElementId: string | null;
  isDrawingGestureActive: boolean;
  clearElements: () => void;
};

/** The drawing elements on the pause frame. */
export const useDrawingStore = create<DrawingState>((set) => ({
  elements: [],
  selectedElementId: null,
  isDrawingGestureActive: false,
  clearElements: () => set({ elements: [], selectedElementId: null }),
}));
