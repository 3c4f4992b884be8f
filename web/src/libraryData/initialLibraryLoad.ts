import { assetUrl } from "../base/assetUrl";
import { reportStoredStateFailure } from "../base/storedState";
import { clipCommands } from "./clipCommands";
import { libraryWriteGate, useLibraryStore } from "./libraryStore";
import type { ClipItem, ClipRecord, FolderRecord, PinFolderRecord } from "./libraryTypes";

export const defaultPinFolderNames = ["Defense", "Attack", "Goals", "Free-kicks"];
export const defaultRootFolderNames = ["PRE-MATCH", "POST-MATCH", "TRAINING", "OPPONENTS"];
export const legacyDefaultFolderName = "Folder One";

const legacyPinFolderNames: Record<string, string> = {
  "qf-defense": "Defense",
  "qf-freekicks": "Freekicks",
  "qf-counter-attack": "Counter attack",
  "qf-lost-possession": "Lost possession",
  "qf-set-pieces": "Set pieces",
  "qf-transitions": "Transitions",
};

export function clipItemFromRecord(record: ClipRecord): ClipItem {
  const { thumbnailPath, updatedAt, mainPauseVoice, ...rest } = record;
  const item: ClipItem = { ...rest, thumbnailUrl: assetUrl(thumbnailPath) };
  if (updatedAt !== null) item.updatedAt = updatedAt;
  if (mainPauseVoice !== null) item.mainPauseVoice = mainPauseVoice;
  return item;
}

/** Adds the pin folders and top-level folders a library must have; answers what changed. */
export function withDefaultFolders(
  clips: ClipItem[],
  folders: FolderRecord[],
  pinFolders: PinFolderRecord[],
  now: string,
): { folders: FolderRecord[]; pinFolders: PinFolderRecord[]; added: boolean } {
  const pins = [...pinFolders];
  const known = new Set(pins.map((p) => p.id));
  for (const clip of clips) {
    const id = clip.locationId;
    if (clip.locationType !== "pinFolder" || !id || known.has(id)) continue;
    known.add(id);
    pins.push({ id, name: legacyPinFolderNames[id] ?? "Recovered Pin Folder", createdAt: now });
  }
  const missingPins = defaultPinFolderNames
    .filter((name) => !pins.some((p) => p.name === name))
    .map((name) => ({ id: `pin-${crypto.randomUUID()}`, name, createdAt: now }));
  const topLevel = folders.filter((f) => f.parentId === null);
  const missingRoots = defaultRootFolderNames
    .filter((name) => !topLevel.some((f) => f.name === name))
    .map((name, index) => ({
      id: `folder-${crypto.randomUUID()}`,
      name,
      parentId: null,
      createdAt: now,
      sortOrder: topLevel.length + index,
    }));
  return {
    folders: [...folders, ...missingRoots],
    pinFolders: [...missingPins, ...pins],
    added: pins.length > pinFolders.length || missingPins.length > 0 || missingRoots.length > 0,
  };
}

const emptyLibraryState = { folders: [], pinFolders: [], hasInitializedDefaultFolder: false };

// The stored folder tree; when only its content was unreadable, the defaults (the native
// side keeps the file aside at the next save); nothing when the file could not be read.
async function loadState() {
  try {
    return await clipCommands.loadLibraryState();
  } catch (failure) {
    return reportStoredStateFailure("library", failure) ? emptyLibraryState : null;
  }
}

async function loadOnce(): Promise<void> {
  let records: ClipRecord[];
  let state;
  try {
    [records, state] = await Promise.all([clipCommands.listClips(), loadState()]);
  } catch {
    libraryWriteGate.loaded(false);
    return;
  }
  if (!state) {
    libraryWriteGate.loaded(false);
    return;
  }
  libraryWriteGate.loaded(true);
  const clips = records.map(clipItemFromRecord);
  const folders = state.folders.map(({ id, name, parentId, createdAt, sortOrder }) => ({
    id,
    name,
    parentId,
    createdAt,
    sortOrder,
  }));
  const pinFolders = state.pinFolders.map(({ id, name, createdAt }) => ({ id, name, createdAt }));
  const completed = withDefaultFolders(clips, folders, pinFolders, new Date().toISOString());
  if (completed.added) {
    clipCommands
      .saveLibraryState({
        folders: completed.folders,
        pinFolders: completed.pinFolders,
        hasInitializedDefaultFolder: state.hasInitializedDefaultFolder,
      })
      .catch(() => {});
  }
  const store = useLibraryStore.getState();
  store.hydrateLibrary(clips, completed.folders, completed.pinFolders);
  if (state.hasInitializedDefaultFolder) {
    const legacy = completed.folders.find(
      (f) => f.parentId === null && f.name === legacyDefaultFolderName,
    );
    const holdsClips = clips.some(
      (c) => c.locationType === "myFolder" && c.locationId === legacy?.id,
    );
    const holdsFolders = completed.folders.some((f) => f.parentId === legacy?.id);
    if (legacy && !holdsClips && !holdsFolders) store.deleteFolder(legacy.id);
  }
}

let loading: Promise<void> | null = null;

/** The one start-up load of the page; never rejects, and every call shares it. */
export function initialLibraryLoad(): Promise<void> {
  loading ??= loadOnce();
  return loading;
}
