import { create } from "zustand";
import { persist } from "zustand/middleware";

export const SIDEBAR_MIN_PX = 268;
export const SIDEBAR_MAX_PX = 420;

export const clampSidebarWidth = (px: number) =>
  Math.min(Math.max(px, SIDEBAR_MIN_PX), SIDEBAR_MAX_PX);

type SidebarWidthState = { widthPx: number; setWidth: (px: number) => void };

export const useSidebarWidthStore = create<SidebarWidthState>()(
  persist(
    (set) => ({
      widthPx: SIDEBAR_MIN_PX,
      setWidth: (px) => set({ widthPx: clampSidebarWidth(px) }),
    }),
    { name: "quorvane-sidebar-width" },
  ),
);

type DialogState = { isOpen: boolean; open: () => void; close: () => void };

const dialogStore = () =>
  create<DialogState>((set) => ({
    isOpen: false,
    open: () => set({ isOpen: true }),
    close: () => set({ isOpen: false }),
  }));

export const useSettingsDialogStore = dialogStore();
export const useEnginePromoStore = dialogStore();
