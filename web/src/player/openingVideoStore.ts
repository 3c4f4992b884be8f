import { create } from "zustand";

/**
 * The video chosen to open while the native side is still asked whether its file is on
 * the disk: the stage shows that it is opening from the moment of the choice.
 */
export const useOpeningVideoStore = create<{ path: string | null }>(() => ({ path: null }));
