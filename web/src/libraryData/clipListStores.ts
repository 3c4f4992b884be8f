import { create, type StoreApi, type UseBoundStore } from "zustand";
import { useLibraryStore } from "./libraryStore";
import type { ClipItem, LibraryLocation } from "./libraryTypes";

export type ClipDropTarget =
  { type: "folder"; id: string } | { type: "pinFolder"; id: string } | { type: "workspace" };

type ClipDragState = {
  draggingClipId: string | null;
  hoveredTarget: ClipDropTarget | null;
  startDrag: (clipId: string) => void;
  setHoveredTarget: (target: ClipDropTarget | null) => void;
  endDrag: () => void;
};

export const useClipDragStore = create<ClipDragState>((set) => ({
  draggingClipId: null,
  hoveredTarget: null,
  startDrag: (clipId) => set({ draggingClipId: clipId, hoveredTarget: null }),
  setHoveredTarget: (target) => set({ hoveredTarget: target }),
  endDrag: () => set({ draggingClipId: null, hoveredTarget: null }),
}));

export function sameDropTarget(a: ClipDropTarget | null, b: ClipDropTarget | null): boolean {
  if (a === null || b === null) return a === b;
  if (a.type === "workspace" || b.type === "workspace") return a.type === b.type;
  return a.type === b.type && a.id === b.id;
}

export function locationOfDropTarget(target: ClipDropTarget): LibraryLocation {
  return target.type === "folder" ? { type: "myFolder", id: target.id } : target;
}

type SwipeRowState = { openRowId: string | null; setOpenRow: (clipId: string | null) => void };

export const useSwipeRowStore = create<SwipeRowState>((set) => ({
  openRowId: null,
  setOpenRow: (clipId) => set({ openRowId: clipId }),
}));

export type SelectionState = {
  selectedIds: Set<string>;
  isSelecting: boolean;
  toggle: (clipId: string) => void;
  enterSelectionMode: () => void;
  exitSelectionMode: () => void;
};

export type SelectionStore = UseBoundStore<StoreApi<SelectionState>>;

export function createSelectionStore(): SelectionStore {
  return create<SelectionState>((set, get) => ({
    selectedIds: new Set(),
    isSelecting: false,
    toggle: (clipId) => {
      const next = new Set(get().selectedIds);
      if (next.has(clipId)) next.delete(clipId);
      else next.add(clipId);
      set({ selectedIds: next });
    },
    enterSelectionMode: () => set({ isSelecting: true, selectedIds: new Set() }),
    exitSelectionMode: () => set({ isSelecting: false, selectedIds: new Set() }),
  }));
}

export const librarySelectionStore = createSelectionStore();

/** For rows that are never selectable (My Folders). */
export const noSelectionStore: SelectionStore = create<SelectionState>(() => ({
  selectedIds: new Set(),
  isSelecting: false,
  toggle: () => {},
  enterSelectionMode: () => {},
  exitSelectionMode: () => {},
}));

/** The listed clips that are selected, in list order. */
export function selectedListedClips(clips: ClipItem[], selectedIds: Set<string>): ClipItem[] {
  return clips.filter((c) => selectedIds.has(c.id));
}

type MultiMoveState = {
  lastSummary: { count: number; destinationLabel: string } | null;
  moveSelected: (clips: ClipItem[], target: LibraryLocation, destinationLabel: string) => void;
};

export const useMultiMoveStore = create<MultiMoveState>((set) => ({
  lastSummary: null,
  moveSelected: (clips, target, destinationLabel) => {
    if (clips.length === 0) return;
    useLibraryStore.getState().moveClipsToLocation(
      clips.map((c) => c.id),
      target,
    );
    set({ lastSummary: { count: clips.length, destinationLabel } });
  },
}));
