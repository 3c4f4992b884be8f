import { create } from "zustand";

const SHOWN_MS = 2000;

let timer: ReturnType<typeof setTimeout> | null = null;

/**
 * "Saved to Library" after a save. It lives outside the frame editor, whose Save Clip button
 * goes away the moment the save ends, so the user still sees that the clip was saved.
 */
export const useSavedNoticeStore = create<{ visible: boolean; show: () => void }>()((set) => ({
  visible: false,
  show: () => {
    if (timer !== null) clearTimeout(timer);
    set({ visible: true });
    timer = setTimeout(() => {
      timer = null;
      set({ visible: false });
    }, SHOWN_MS);
  },
}));
