import { create } from "zustand";
import { persist } from "zustand/middleware";

type LibrarySplitState = {
  manageLibraryHeightPx: number | null;
  setManageLibraryHeightPx: (px: number | null) => void;
};

export const useLibrarySplitStore = create<LibrarySplitState>()(
  persist(
    (set) => ({
      manageLibraryHeightPx: null,
      setManageLibraryHeightPx: (px) => set({ manageLibraryHeightPx: px }),
    }),
    { name: "quorvane-library-split" },
  ),
);

export type FolderDropZone = "before" | "after" | "nest";

type FolderDragState = {
  draggingFolderId: string | null;
  hoverFolderId: string | null;
  hoverZone: FolderDropZone | null;
  startDrag: (folderId: string) => void;
  setHover: (folderId: string | null, zone: FolderDropZone | null) => void;
  endDrag: () => void;
};

export const useFolderDragStore = create<FolderDragState>((set) => ({
  draggingFolderId: null,
  hoverFolderId: null,
  hoverZone: null,
  startDrag: (folderId) =>
    set({ draggingFolderId: folderId, hoverFolderId: null, hoverZone: null }),
  setHover: (folderId, zone) => set({ hoverFolderId: folderId, hoverZone: zone }),
  endDrag: () => set({ draggingFolderId: null, hoverFolderId: null, hoverZone: null }),
}));
