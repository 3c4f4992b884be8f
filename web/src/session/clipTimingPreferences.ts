import { create } from "zustand";
import { persist } from "zustand/middleware";
import {
  clampTimingPreferenceSec,
  DEFAULT_FREEZE_SEC,
  DEFAULT_SECONDS_AROUND_PAUSE,
} from "./pauseSessionMath";

export const useClipTimingPreferenceStore = create<{
  beforeSec: number;
  afterSec: number;
  setPreference: (before: number, after: number) => void;
}>()(
  persist(
    (set) => ({
      beforeSec: DEFAULT_SECONDS_AROUND_PAUSE,
      afterSec: DEFAULT_SECONDS_AROUND_PAUSE,
      setPreference: (before, after) =>
        set({
          beforeSec: clampTimingPreferenceSec(before),
          afterSec: clampTimingPreferenceSec(after),
        }),
    }),
    { name: "quorvane-clip-timing-preference" },
  ),
);

export const useFreezeDurationPreferenceStore = create<{
  freezeDurationSec: number;
  setPreference: (sec: number) => void;
}>()(
  persist(
    (set) => ({
      freezeDurationSec: DEFAULT_FREEZE_SEC,
      setPreference: (sec) => set({ freezeDurationSec: sec }),
    }),
    { name: "quorvane-freeze-duration-preference" },
  ),
);
