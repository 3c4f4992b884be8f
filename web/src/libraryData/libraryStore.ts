import { create } from "zustand";
import { createStateWriteGate } from "../base/stateWriteGate";
import { clipCommands } from "./clipCommands";
import { currentDictionary, nextDefaultClipName } from "../i18n";
import { assignSiblingOrder, isFolderInSubtree } from "./folderTree";
import type { ClipItem, FolderRecord, LibraryLocation, PinFolderRecord } from "./libraryTypes";
import { undoManager } from "../base/undoManager";

type LibraryState = {
  clips: ClipItem[];
  folders: FolderRecord[];
  pinFolders: PinFolderRecord[];
  activePinFolderId: string | null;
  currentFolderId: string | null;
  setActivePinFolder: (id: string | null) => void;
  navigateToFolder: (id: string | null) => void;
  navigateUp: () => void;
  moveClipToLocation: (clipId: string, target: LibraryLocation) => void;
  moveClipsToLocation: (clipIds: string[], target: LibraryLocation) => void;
  generateClipName: () => string;
  addClip: (clip: ClipItem) => void;
  removeClip: (clipId: string) => void;
  renameClip: (clipId: string, name: string) => void;
  updateClip: (clipId: string, fields: Partial<ClipItem>) => void;
  touchClip: (clipId: string, fields: Partial<ClipItem>) => void;
  setClipAthletes: (clipId: string, athleteIds: string[]) => void;
  removeAthleteFromAllClips: (athleteId: string) => void;
  hydrateLibrary: (
    clips: ClipItem[],
    folders: FolderRecord[],
    pinFolders: PinFolderRecord[],
  ) => void;
  createFolder: (name: string, parentId: string | null) => string;
  renameFolder: (folderId: string, name: string) => void;
  reorderFolder: (folderId: string, index: number) => void;
  moveFolderInto: (folderId: string, parentId: string | null) => void;
  deleteFolder: (folderId: string) => void;
  createPinFolder: (name: string) => string;
  renamePinFolder: (pinFolderId: string, name: string) => void;
  reorderPinFolder: (pinFolderId: string, index: number) => void;
  deletePinFolder: (pinFolderId: string) => void;
};

/** Guards the whole-state writes of `library.json` until it has been read successfully. */
export const libraryWriteGate = createStateWriteGate("library");

const ignore = () => {};

function send(command: Promise<unknown>): void {
  command.catch(ignore);
}

export function persistLibraryState(folders: FolderRecord[], pinFolders: PinFolderRecord[]): void {
  libraryWriteGate.write(() =>
    send(
      clipCommands.saveLibraryState({
        folders: folders.map(({ id, name, parentId, createdAt, sortOrder }) => ({
          id,
          name,
          parentId,
          createdAt,
          sortOrder,
        })),
        pinFolders: pinFolders.map(({ id, name, createdAt }) => ({ id, name, createdAt })),
        hasInitializedDefaultFolder: true,
      }),
    ),
  );
}

function locationOf(target: LibraryLocation): {
  locationType: LibraryLocation["type"];
  locationId: string | null;
} {
  return { locationType: target.type, locationId: target.type === "workspace" ? null : target.id };
}

function isAt(clip: ClipItem, target: LibraryLocation): boolean {
  const { locationType, locationId } = locationOf(target);
  return (
    clip.locationType === locationType &&
    (locationType === "workspace" || clip.locationId === locationId)
  );
}

const clampIndex = (index: number, count: number) => Math.min(Math.max(index, 0), count - 1);

function siblingsOf(folders: FolderRecord[], parentId: string | null): FolderRecord[] {
  return folders.filter((f) => f.parentId === parentId).sort((a, b) => a.sortOrder - b.sortOrder);
}

export const useLibraryStore = create<LibraryState>((set, get) => {
  const save = () => persistLibraryState(get().folders, get().pinFolders);

  const moveClips = (clipIds: string[], target: LibraryLocation) => {
    const wanted = new Set(clipIds);
    const moving = get().clips.filter((c) => wanted.has(c.id) && !isAt(c, target));
    if (moving.length === 0) return;
    const location = locationOf(target);
    const movingIds = new Set(moving.map((c) => c.id));
    set({ clips: get().clips.map((c) => (movingIds.has(c.id) ? { ...c, ...location } : c)) });
    for (const clip of moving) {
      send(clipCommands.moveClipLocation(clip.id, location.locationType, location.locationId));
    }
  };

  const setClipName = (clipId: string, name: string) => {
    set({ clips: get().clips.map((c) => (c.id === clipId ? { ...c, name } : c)) });
    send(clipCommands.renameClipMetadata(clipId, name));
  };
  const setFolderName = (folderId: string, name: string) => {
    set({ folders: get().folders.map((f) => (f.id === folderId ? { ...f, name } : f)) });
    save();
  };
  const setPinFolderName = (pinFolderId: string, name: string) => {
    set({ pinFolders: get().pinFolders.map((p) => (p.id === pinFolderId ? { ...p, name } : p)) });
    save();
  };

  const undoableRename = (
    kind: string,
    itemId: string,
    oldName: string | undefined,
    rawName: string,
    label: (name: string) => string,
    apply: (id: string, name: string) => void,
  ) => {
    const name = rawName.trim();
    if (name === "" || oldName === undefined || name === oldName) return;
    undoManager.execute({
      id: `${kind}-${itemId}-${Date.now()}`,
      label: label(name),
      do: () => apply(itemId, name),
      undo: () => apply(itemId, oldName),
    });
  };

  return {
    clips: [],
    folders: [],
    pinFolders: [],
    activePinFolderId: null,
    currentFolderId: null,

    setActivePinFolder: (id) => set({ activePinFolderId: id }),
    navigateToFolder: (id) => set({ currentFolderId: id }),
    navigateUp: () => {
      const { currentFolderId, folders } = get();
      if (currentFolderId === null) return;
      const open = folders.find((f) => f.id === currentFolderId);
      set({ currentFolderId: open?.parentId ?? null });
    },

    moveClipToLocation: (clipId, target) => moveClips([clipId], target),
    moveClipsToLocation: moveClips,

    generateClipName: () => nextDefaultClipName(get().clips.map((c) => c.name)),

    addClip: (clip) => set({ clips: [clip, ...get().clips] }),
    removeClip: (clipId) => set({ clips: get().clips.filter((c) => c.id !== clipId) }),
    renameClip: (clipId, name) =>
      undoableRename(
        "rename-clip",
        clipId,
        get().clips.find((c) => c.id === clipId)?.name,
        name,
        (n) => currentDictionary().library.clipRenamedToLabel(n),
        setClipName,
      ),
    updateClip: (clipId, fields) =>
      set({ clips: get().clips.map((c) => (c.id === clipId ? { ...c, ...fields } : c)) }),
    touchClip: (clipId, fields) => {
      const clip = get().clips.find((c) => c.id === clipId);
      if (!clip) return;
      set({ clips: [{ ...clip, ...fields }, ...get().clips.filter((c) => c.id !== clipId)] });
    },
    setClipAthletes: (clipId, athleteIds) => {
      set({ clips: get().clips.map((c) => (c.id === clipId ? { ...c, athleteIds } : c)) });
      send(clipCommands.setClipAthletes(clipId, athleteIds));
    },
    removeAthleteFromAllClips: (athleteId) => {
      const changed: ClipItem[] = [];
      const clips = get().clips.map((c) => {
        if (!c.athleteIds.includes(athleteId)) return c;
        const next = { ...c, athleteIds: c.athleteIds.filter((id) => id !== athleteId) };
        changed.push(next);
        return next;
      });
      set({ clips });
      for (const clip of changed) send(clipCommands.setClipAthletes(clip.id, clip.athleteIds));
    },
    hydrateLibrary: (clips, folders, pinFolders) => set({ clips, folders, pinFolders }),

    createFolder: (rawName, parentId) => {
      const name = rawName.trim() || currentDictionary().myFolders.newFolder;
      const folders = get().folders;
      const folder: FolderRecord = {
        id: `folder-${crypto.randomUUID()}`,
        name,
        parentId,
        createdAt: new Date().toISOString(),
        sortOrder: folders.filter((f) => f.parentId === parentId).length,
      };
      set({ folders: [...folders, folder] });
      save();
      return folder.id;
    },
    renameFolder: (folderId, name) =>
      undoableRename(
        "rename-folder",
        folderId,
        get().folders.find((f) => f.id === folderId)?.name,
        name,
        (n) => currentDictionary().library.folderRenamedToLabel(n),
        setFolderName,
      ),
    reorderFolder: (folderId, index) => {
      const folders = get().folders;
      const folder = folders.find((f) => f.id === folderId);
      if (!folder) return;
      const order = siblingsOf(folders, folder.parentId).map((f) => f.id);
      const target = clampIndex(index, order.length);
      if (order.indexOf(folderId) === target) return;
      order.splice(order.indexOf(folderId), 1);
      order.splice(target, 0, folderId);
      set({ folders: assignSiblingOrder(folders, folder.parentId, order) });
      save();
    },
    moveFolderInto: (folderId, parentId) => {
      const folders = get().folders;
      const folder = folders.find((f) => f.id === folderId);
      if (!folder || folder.parentId === parentId) return;
      if (parentId !== null && isFolderInSubtree(folders, folderId, parentId)) return;
      const oldParent = folder.parentId;
      const sortOrder = folders.filter((f) => f.parentId === parentId).length;
      const moved = folders.map((f) => (f.id === folderId ? { ...f, parentId, sortOrder } : f));
      const remaining = siblingsOf(moved, oldParent).map((f) => f.id);
      set({ folders: assignSiblingOrder(moved, oldParent, remaining) });
      save();
    },
    deleteFolder: (folderId) => {
      const { folders, clips, currentFolderId } = get();
      const folder = folders.find((f) => f.id === folderId);
      if (!folder) return;
      const parent = folder.parentId;
      const rest = folders.filter((f) => f.id !== folderId);
      const liftedOrder = rest.filter((f) => f.parentId === parent).length;
      set({
        folders: rest.map((f) =>
          f.parentId === folderId ? { ...f, parentId: parent, sortOrder: liftedOrder } : f,
        ),
        currentFolderId: currentFolderId === folderId ? parent : currentFolderId,
      });
      const inFolder = clips
        .filter((c) => c.locationType === "myFolder" && c.locationId === folderId)
        .map((c) => c.id);
      moveClips(
        inFolder,
        parent === null ? { type: "workspace" } : { type: "myFolder", id: parent },
      );
      save();
    },

    createPinFolder: (rawName) => {
      const name = rawName.trim() || currentDictionary().pinFolders.newPinFolderDefaultName;
      const pinFolder: PinFolderRecord = {
        id: `pin-${crypto.randomUUID()}`,
        name,
        createdAt: new Date().toISOString(),
      };
      set({ pinFolders: [pinFolder, ...get().pinFolders] });
      save();
      return pinFolder.id;
    },
    renamePinFolder: (pinFolderId, name) =>
      undoableRename(
        "rename-pin-folder",
        pinFolderId,
        get().pinFolders.find((p) => p.id === pinFolderId)?.name,
        name,
        (n) => currentDictionary().library.pinFolderRenamedToLabel(n),
        setPinFolderName,
      ),
    reorderPinFolder: (pinFolderId, index) => {
      const pinFolders = [...get().pinFolders];
      const from = pinFolders.findIndex((p) => p.id === pinFolderId);
      if (from < 0) return;
      const target = clampIndex(index, pinFolders.length);
      if (from === target) return;
      const [moved] = pinFolders.splice(from, 1);
      pinFolders.splice(target, 0, moved);
      set({ pinFolders });
      save();
    },
    deletePinFolder: (pinFolderId) => {
      const { pinFolders, clips, activePinFolderId } = get();
      if (!pinFolders.some((p) => p.id === pinFolderId)) return;
      set({
        pinFolders: pinFolders.filter((p) => p.id !== pinFolderId),
        activePinFolderId: activePinFolderId === pinFolderId ? null : activePinFolderId,
      });
      const inPin = clips
        .filter((c) => c.locationType === "pinFolder" && c.locationId === pinFolderId)
        .map((c) => c.id);
      moveClips(inPin, { type: "workspace" });
      save();
    },
  };
});
