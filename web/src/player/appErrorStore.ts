import { create } from "zustand";

type AppErrorState = {
  message: string | null;
  setError: (message: string) => void;
  clear: () => void;
};

/** One message a background operation leaves for the player stage to show. */
export const useAppErrorStore = create<AppErrorState>((set) => ({
  message: null,
  setError: (message) => set({ message }),
  clear: () => set({ message: null }),
}));
