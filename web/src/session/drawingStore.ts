import { create } from "zustand";
import { persist } from "zustand/middleware";
import { currentDictionary } from "../i18n";
import { undoManager } from "../base/undoManager";
import { useVideoSessionStore } from "./videoSessionStore";
import { useClipDrawingEditStore } from "./clipDrawingEditStore";
import { type DrawingElement, elementKindLabel, type ToolId } from "./drawingModel";
import { onFreezeClearsDrawings, usePauseSessionStore } from "./pauseSessionStore";

export type ColorMode = "single" | "dual";

export const useDrawingColorDefaultStore = create<{
  mode: ColorMode;
  primaryColor: string;
  secondaryColor: string;
  setDefault: (mode: ColorMode, primary: string, secondary: string) => void;
}>()(
  persist(
    (set) => ({
      mode: "single",
      primaryColor: "#ffffff",
      secondaryColor: "#ffffff",
      setDefault: (mode, primaryColor, secondaryColor) =>
        set({ mode, primaryColor, secondaryColor }),
    }),
    { name: "quorvane-drawing-color-default" },
  ),
);

export function markSavedClipDrawingDirty(): void {
  if (useVideoSessionStore.getState().video.mode === "clip_preview") {
    useClipDrawingEditStore.getState().markDirty();
  }
}

type DrawingState = {
  elements: DrawingElement[];
  selectedElementId: string | null;
  activeToolId: ToolId | null;
  selectedAthleteToolId: string | null;
  activeColor: string;
  activeColorMode: ColorMode;
  activeSecondaryColor: string;
  lastClearedSourcePath: string | null;
  isDrawingGestureActive: boolean;
  setActiveTool: (id: ToolId | null) => void;
  setSelectedAthleteToolId: (id: string | null) => void;
  setActiveColor: (color: string) => void;
  setActiveColorMode: (mode: ColorMode) => void;
  setActiveSecondaryColor: (color: string) => void;
  setDrawingGestureActive: (active: boolean) => void;
  selectElement: (id: string | null) => void;
  addElement: (element: DrawingElement) => void;
  updateElementLive: (id: string, patch: Partial<DrawingElement>) => void;
  commitElementChange: (before: DrawingElement, after: DrawingElement) => void;
  deleteElement: (id: string) => void;
  setElementColor: (id: string, color: string) => void;
  setElementAthlete: (id: string, athleteId: string) => void;
  clearAll: () => void;
  clearForNewSource: (path: string) => void;
};

const colorDefaults = useDrawingColorDefaultStore.getState();

export const useDrawingStore = create<DrawingState>((set, get) => {
  const replace = (element: DrawingElement) =>
    set({ elements: get().elements.map((e) => (e.id === element.id ? element : e)) });
  const remove = (id: string) =>
    set({
      elements: get().elements.filter((e) => e.id !== id),
      selectedElementId: get().selectedElementId === id ? null : get().selectedElementId,
    });
  const find = (id: string) => get().elements.find((e) => e.id === id);

  return {
    elements: [],
    selectedElementId: null,
    activeToolId: null,
    selectedAthleteToolId: null,
    activeColor: colorDefaults.primaryColor,
    activeColorMode: colorDefaults.mode,
    activeSecondaryColor: colorDefaults.secondaryColor,
    lastClearedSourcePath: null,
    isDrawingGestureActive: false,

    setActiveTool: (activeToolId) => set({ activeToolId }),
    setSelectedAthleteToolId: (selectedAthleteToolId) => set({ selectedAthleteToolId }),
    setActiveColor: (activeColor) => set({ activeColor }),
    setActiveColorMode: (activeColorMode) => set({ activeColorMode }),
    setActiveSecondaryColor: (activeSecondaryColor) => set({ activeSecondaryColor }),
    setDrawingGestureActive: (isDrawingGestureActive) => set({ isDrawingGestureActive }),
    selectElement: (selectedElementId) => set({ selectedElementId }),

    addElement: (element) => {
      const pause = usePauseSessionStore.getState();
      if (get().elements.length === 0) pause.requireMinimumFreezeDurationForDrawing();
      const t = currentDictionary().draw;
      undoManager.execute({
        id: `drawing-add-${element.id}`,
        label: t.drawElementLabel(t.elementName[elementKindLabel(element.kind)]),
        do: () => set({ elements: [...get().elements, element], selectedElementId: element.id }),
        undo: () => remove(element.id),
      });
      pause.markMaterial();
      pause.setHasDrawings(true);
      markSavedClipDrawingDirty();
    },

    updateElementLive: (id, patch) =>
      set({
        elements: get().elements.map((e) =>
          e.id === id ? ({ ...e, ...patch } as DrawingElement) : e,
        ),
      }),

    commitElementChange: (before, after) => {
      if (JSON.stringify(before) === JSON.stringify(after)) return;
      undoManager.execute({
        id: `drawing-edit-${after.id}-${Date.now()}`,
        label: currentDictionary().draw.editDrawingLabel,
        do: () => replace(after),
        undo: () => replace(before),
      });
      markSavedClipDrawingDirty();
    },

    deleteElement: (id) => {
      const index = get().elements.findIndex((e) => e.id === id);
      if (index < 0) return;
      const element = get().elements[index];
      undoManager.execute({
        id: `drawing-delete-${id}-${Date.now()}`,
        label: currentDictionary().draw.deleteDrawingLabel,
        do: () => remove(id),
        undo: () => {
          const elements = [...get().elements];
          elements.splice(index, 0, element);
          set({ elements, selectedElementId: id });
        },
      });
      markSavedClipDrawingDirty();
    },

    setElementColor: (id, color) => {
      const element = find(id);
      if (element) get().commitElementChange(element, { ...element, color });
    },
    setElementAthlete: (id, athleteId) => {
      const element = find(id);
      if (element?.kind === "athlete")
        get().commitElementChange(element, { ...element, athleteId });
    },

    clearAll: () =>
      set({
        elements: [],
        selectedElementId: null,
        activeToolId: null,
        selectedAthleteToolId: null,
      }),
    clearForNewSource: (path) => {
      if (path === get().lastClearedSourcePath) return;
      get().clearAll();
      set({ lastClearedSourcePath: path });
      useClipDrawingEditStore.getState().reset();
    },
  };
});

// A freeze of 0 cannot hold drawings: they go at once, without an undo step.
onFreezeClearsDrawings(() => {
  if (useDrawingStore.getState().elements.length === 0) return false;
  useDrawingStore.setState({ elements: [], selectedElementId: null });
  return true;
});
