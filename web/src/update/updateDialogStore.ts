import { create } from "zustand";

type UpdateDialogState = {
  open: boolean;
  openedFromBanner: boolean;
  bannerClosed: boolean;
  show: (from: "menu" | "banner") => void;
  close: () => void;
  closeBanner: () => void;
};

/** The update dialog's visibility, and the what's-new banner it may be opened from. */
export const useUpdateDialogStore = create<UpdateDialogState>((set, get) => ({
  open: false,
  openedFromBanner: false,
  bannerClosed: false,
  show: (from) => set({ open: true, openedFromBanner: from === "banner" }),
  // Closing the dialog that the banner opened removes the banner for the run.
  close: () => set({ open: false, bannerClosed: get().bannerClosed || get().openedFromBanner }),
  closeBanner: () => set({ bannerClosed: true }),
}));
