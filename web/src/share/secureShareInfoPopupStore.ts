import { create } from "zustand";
import { persist } from "zustand/middleware";

export const useSecureShareInfoPopupStore = create<{
  dontShowAgain: boolean;
  visible: boolean;
  maybeShow: () => void;
  dismiss: () => void;
  setDontShowAgain: (value: boolean) => void;
}>()(
  persist(
    (set, get) => ({
      dontShowAgain: false,
      visible: false,
      maybeShow: () => set({ visible: !get().dontShowAgain }),
      dismiss: () => set({ visible: false }),
      setDontShowAgain: (dontShowAgain) => set({ dontShowAgain }),
    }),
    {
      name: "quorvane-secure-share-info-popup",
      partialize: (s) => ({ dontShowAgain: s.dontShowAgain }),
    },
  ),
);
