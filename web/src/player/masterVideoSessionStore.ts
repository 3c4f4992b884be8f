import { create } from "zustand";
import { persist } from "zustand/middleware";

type MasterVideoSession = {
  sourcePath: string | null;
  fileName: string | null;
  positionSec: number;
  setActiveVideo: (sourcePath: string, fileName: string) => void;
  updatePosition: (sec: number) => void;
  clearSession: () => void;
};

/** The last source video and where it stood, reopened at the next start. */
export const useMasterVideoSessionStore = create<MasterVideoSession>()(
  persist(
    (set, get) => ({
      sourcePath: null,
      fileName: null,
      positionSec: 0,
      setActiveVideo: (sourcePath, fileName) =>
        set(
          get().sourcePath === sourcePath ? { fileName } : { sourcePath, fileName, positionSec: 0 },
        ),
      updatePosition: (sec) => set({ positionSec: Math.max(0, sec) }),
      clearSession: () => set({ sourcePath: null, fileName: null, positionSec: 0 }),
    }),
    {
      name: "quorvane-master-video-session",
      partialize: ({ sourcePath, fileName, positionSec }) => ({
        sourcePath,
        fileName,
        positionSec,
      }),
    },
  ),
);
