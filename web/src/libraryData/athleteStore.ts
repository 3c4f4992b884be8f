import { create } from "zustand";
import { persist } from "zustand/middleware";
import { assetUrl } from "../base/assetUrl";
import { createStateWriteGate } from "../base/stateWriteGate";
import { reportStoredStateFailure } from "../base/storedState";
import { athleteCommands } from "./athleteCommands";
import {
  defaultAffiliationType,
  defaultSport,
  isAffiliationType,
  isSport,
  type AthleteItem,
  type AthleteRecord,
} from "./athleteModel";
import { useLibraryStore } from "./libraryStore";

export type { AthleteItem };

/** The fields a new athlete is made of; the store adds the id and the times. */
export type AthleteFields = Omit<AthleteItem, "id" | "createdAt" | "updatedAt">;

type AthleteState = {
  athletes: AthleteItem[];
  selectedAthleteId: string | null;
  activeAthleteId: string | null;
  hydrate: (items: AthleteItem[]) => void;
  createAthlete: (fields: AthleteFields, id?: string) => AthleteItem;
  updateAthlete: (id: string, changes: Partial<AthleteFields>) => void;
  deleteAthlete: (id: string) => void;
  setActiveAthlete: (id: string | null) => void;
  selectAndActivateAthlete: (id: string) => void;
};

type SelectionPreference = {
  lastSelectedAthleteId: string | null;
  setLastSelectedAthleteId: (id: string | null) => void;
};

export const useAthleteSelectionPreferenceStore = create<SelectionPreference>()(
  persist(
    (set) => ({
      lastSelectedAthleteId: null,
      setLastSelectedAthleteId: (id) => set({ lastSelectedAthleteId: id }),
    }),
    { name: "quorvane-athlete-selection-preference" },
  ),
);

type EditorState = {
  isOpen: boolean;
  editingAthleteId: string | null;
  // Told the new athlete's id when the editor opened for a new one saves it.
  onCreated: ((athleteId: string) => void) | null;
  openForCreate: (onCreated?: (athleteId: string) => void) => void;
  openForEdit: (id: string) => void;
  close: () => void;
};

export const useAthleteEditorStore = create<EditorState>((set) => ({
  isOpen: false,
  editingAthleteId: null,
  onCreated: null,
  openForCreate: (onCreated) =>
    set({ isOpen: true, editingAthleteId: null, onCreated: onCreated ?? null }),
  openForEdit: (id) => set({ isOpen: true, editingAthleteId: id, onCreated: null }),
  close: () => set({ isOpen: false, editingAthleteId: null, onCreated: null }),
}));

/**
 * Guards the whole-roster writes: a roster file that exists but could not be read is never
 * replaced by the (empty) roster of this run.
 */
export const athleteWriteGate = createStateWriteGate("athletes");

const now = () => new Date().toISOString();
const ignore = () => {};

export function athleteRecordOf(item: AthleteItem): AthleteRecord {
  return {
    id: item.id,
    firstName: item.firstName,
    lastName: item.lastName,
    position: item.position,
    shirtNumber: item.shirtNumber,
    photoPath: item.photoPath ?? null,
    clubName: item.clubName ?? null,
    clubLogoPath: item.clubLogoPath ?? null,
    createdAt: item.createdAt,
    updatedAt: item.updatedAt,
    favorite: item.favorite ?? false,
    sport: item.sport ?? defaultSport,
    affiliationType: item.affiliationType ?? defaultAffiliationType,
    email: item.email ?? null,
  };
}

export function persistAthletes(items: AthleteItem[]): void {
  athleteWriteGate.write(() => {
    athleteCommands.saveAthletes(items.map(athleteRecordOf)).catch(ignore);
  });
}

export function athleteItemOf(record: AthleteRecord): AthleteItem {
  const item: AthleteItem = {
    id: record.id,
    firstName: record.firstName,
    lastName: record.lastName,
    position: record.position,
    shirtNumber: record.shirtNumber,
    createdAt: record.createdAt,
    updatedAt: record.updatedAt,
    favorite: record.favorite,
    sport: isSport(record.sport) ? record.sport : defaultSport,
    affiliationType: isAffiliationType(record.affiliationType)
      ? record.affiliationType
      : defaultAffiliationType,
  };
  if (record.photoPath !== null) {
    item.photoPath = record.photoPath;
    item.photoUrl = assetUrl(record.photoPath, record.updatedAt);
  }
  if (record.clubLogoPath !== null) {
    item.clubLogoPath = record.clubLogoPath;
    item.clubLogoUrl = assetUrl(record.clubLogoPath, record.updatedAt);
  }
  if (record.clubName !== null) item.clubName = record.clubName;
  if (record.email !== null) item.email = record.email;
  return item;
}

const collator = new Intl.Collator();

function newest(items: AthleteItem[]): AthleteItem | undefined {
  let best: AthleteItem | undefined;
  for (const item of items) {
    if (!best || collator.compare(item.createdAt, best.createdAt) > 0) best = item;
  }
  return best;
}

/** The athlete shown in the selector at start: remembered favourite, newest favourite, newest. */
export function startupSelection(items: AthleteItem[], rememberedId: string | null): string | null {
  const favorites = items.filter((i) => i.favorite);
  const remembered =
    rememberedId === null ? undefined : favorites.find((f) => f.id === rememberedId);
  return (remembered ?? newest(favorites) ?? newest(items))?.id ?? null;
}

export const useAthleteStore = create<AthleteState>((set, get) => {
  const write = (athletes: AthleteItem[]) => {
    set({ athletes });
    persistAthletes(athletes);
  };
  return {
    athletes: [],
    selectedAthleteId: null,
    activeAthleteId: null,

    hydrate: (items) =>
      set({
        athletes: items,
        selectedAthleteId: startupSelection(
          items,
          useAthleteSelectionPreferenceStore.getState().lastSelectedAthleteId,
        ),
      }),

    createAthlete: (fields, id) => {
      const time = now();
      const item: AthleteItem = {
        ...fields,
        id: id ?? `athlete-${crypto.randomUUID()}`,
        createdAt: time,
        updatedAt: time,
      };
      set({ selectedAthleteId: item.id });
      write([...get().athletes, item]);
      return item;
    },

    updateAthlete: (id, changes) => {
      const time = now();
      write(get().athletes.map((a) => (a.id === id ? { ...a, ...changes, updatedAt: time } : a)));
    },

    deleteAthlete: (id) => {
      const { athletes, selectedAthleteId, activeAthleteId } = get();
      const rest = athletes.filter((a) => a.id !== id);
      set({
        selectedAthleteId: selectedAthleteId === id ? (rest[0]?.id ?? null) : selectedAthleteId,
        activeAthleteId: activeAthleteId === id ? null : activeAthleteId,
      });
      write(rest);
      athleteCommands.deleteAthletePhoto(id).catch(ignore);
      athleteCommands.deleteAthleteClubLogo(id).catch(ignore);
      useLibraryStore.getState().removeAthleteFromAllClips(id);
    },

    setActiveAthlete: (id) => set({ activeAthleteId: id }),

    selectAndActivateAthlete: (id) => {
      set({ selectedAthleteId: id, activeAthleteId: id });
      useAthleteSelectionPreferenceStore.getState().setLastSelectedAthleteId(id);
    },
  };
});

/** The start-up read of the roster; a failure leaves the roster empty. */
export async function initialAthletesLoad(): Promise<void> {
  let state;
  try {
    state = await athleteCommands.loadAthletes();
  } catch (failure) {
    // Saves go on from an empty roster when only the file's content was unreadable (the
    // native side keeps it aside); the user is told once either way.
    athleteWriteGate.loaded(reportStoredStateFailure("athletes", failure));
    return;
  }
  athleteWriteGate.loaded(true);
  useAthleteStore.getState().hydrate(state.athletes.map(athleteItemOf));
}
