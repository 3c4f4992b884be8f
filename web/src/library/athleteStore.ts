import { create } from "zustand";
import { invoke } from "../shell/bridge";
import { reportStoredStateFailure } from "../shell/storedState";

// The roster as the search and the clip lists read it; the athlete editor extends it.
export type AthleteItem = {
  id: string;
  firstName: string;
  lastName: string;
  position: string;
  shirtNumber: string;
  clubName?: string;
};

type StoredAthlete = Omit<AthleteItem, "clubName"> & { clubName: string | null };

type AthleteState = { athletes: AthleteItem[]; hydrate: (athletes: AthleteItem[]) => void };

export const useAthleteStore = create<AthleteState>((set) => ({
  athletes: [],
  hydrate: (athletes) => set({ athletes }),
}));

/** The start-up read of the roster; a failure leaves the roster empty and is told once. */
export async function initialAthletesLoad(): Promise<void> {
  try {
    const state = await invoke<{ athletes: StoredAthlete[] }>("load_athletes");
    useAthleteStore.getState().hydrate(
      state.athletes.map(({ clubName, ...rest }) => ({
        ...rest,
        ...(clubName !== null ? { clubName } : {}),
      })),
    );
  } catch (failure) {
    // The roster stays empty for this run.
    reportStoredStateFailure("athletes", failure);
  }
}
