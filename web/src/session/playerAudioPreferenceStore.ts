import { create } from "zustand";
import { persist } from "zustand/middleware";

type PlayerAudioPreference = {
  volume: number;
  muted: boolean;
  setVolume: (volume: number) => void;
  setMuted: (muted: boolean) => void;
};

export const clampVolume = (v: number) => Math.min(Math.max(Number.isFinite(v) ? v : 1, 0), 1);

/** The player's volume and mute, kept across runs. */
export const usePlayerAudioPreferenceStore = create<PlayerAudioPreference>()(
  persist(
    (set) => ({
      volume: 1,
      muted: false,
      setVolume: (volume) => set({ volume: clampVolume(volume) }),
      setMuted: (muted) => set({ muted }),
    }),
    {
      name: "quorvane-player-audio-preference",
      partialize: ({ volume, muted }) => ({ volume, muted }),
    },
  ),
);
