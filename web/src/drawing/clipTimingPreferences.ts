import { create } from "zustand";
import { persist } from "zustand/middleware";

const clampLead = (sec: number) => Math.min(Math.max(sec, 0), 45);

type ClipTimingPreference = {
  beforeSec: number;
  afterSec: number;
  setPreference: (beforeSec: number, afterSec: number) => void;
};

/** How much of the match a new clip takes before and after its pause point. */
export const useClipTimingPreferenceStore = create<ClipTimingPreference>()(
  persist(
    (set) => ({
      beforeSec: 7.5,
      afterSec: 7.5,
      setPreference: (beforeSec, afterSec) =>
        set({ beforeSec: clampLead(beforeSec), afterSec: clampLead(afterSec) }),
    }),
    { name: "quorvane-clip-timing-preference" },
  ),
);

type FreezeDurationPreference = { sec: number; setPreference: (sec: number) => void };

/** The freeze a new pause starts with: 0 (without pausing) or 1 to 10 s. */
export const useFreezeDurationPreferenceStore = create<FreezeDurationPreference>()(
  persist(
    (set) => ({
      sec: 3,
      setPreference: (sec) => set({ sec: Math.min(Math.max(Math.round(sec), 0), 10) }),
    }),
    { name: "quorvane-freeze-duration-preference" },
  ),
);
