import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ClipRecord, FolderRecord, LibraryFileState } from "./libraryTypes";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

async function fresh() {
  vi.resetModules();
  const store = await import("./libraryStore");
  const load = await import("./initialLibraryLoad");
  const undo = await import("../base/undoManager");
  return { ...store, ...load, ...undo };
}

const calls = (cmd: string) =>
  invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);

function record(id: string, name: string, extra: Partial<ClipRecord> = {}): ClipRecord {
  return {
    id,
    name,
    createdAt: "2025-03-01T10:00:00.000Z",
    durationSec: 8,
    filePath: `/clips/${id}/clip.mp4`,
    thumbnailPath: `/clips/${id}/thumbnail.jpg`,
    sourceDisplayName: "match.mp4",
    sourceRef: "/videos/match.mp4",
    sourceStartSec: 0,
    sourceEndSec: 8,
    sourcePausePointSec: 4,
    clipPausePointSec: 4,
    locationType: "workspace",
    locationId: null,
    hasDrawings: false,
    hasTracking: false,
    athleteIds: [],
    freezeDurationSec: 3,
    drawingEvents: [],
    updatedAt: null,
    mainPauseVoice: null,
    movingVideoNarrations: [],
    ...extra,
  };
}

const folder = (
  id: string,
  name: string,
  parentId: string | null,
  sortOrder = 0,
): FolderRecord => ({
  id,
  name,
  parentId,
  createdAt: "2025-03-01T10:00:00.000Z",
  sortOrder,
});

function answer(clips: ClipRecord[], state: LibraryFileState | Error) {
  invoke.mockImplementation(async (cmd: string) => {
    if (cmd === "list_clips") return clips;
    if (cmd === "load_library_state") {
      if (state instanceof Error) throw state.message;
      return state;
    }
    return undefined;
  });
}

const fullState = (folders: FolderRecord[] = []): LibraryFileState => ({
  folders: [
    ...folders,
    ...["PRE-MATCH", "POST-MATCH", "TRAINING", "OPPONENTS"].map((n, i) =>
      folder(`d${i}`, n, null, 10 + i),
    ),
  ],
  pinFolders: ["Defense", "Attack", "Goals", "Free-kicks"].map((name, i) => ({
    id: `p${i}`,
    name,
    createdAt: "",
  })),
  hasInitializedDefaultFolder: true,
});

describe("library start-up load", () => {
  beforeEach(() => invoke.mockReset());

  it("restores missing default and orphaned pin folders and saves with the flag as read", async () => {
    const state = fullState();
    state.pinFolders = state.pinFolders.filter((p) => p.name !== "Goals");
    state.hasInitializedDefaultFolder = false;
    answer(
      [
        record("c1", "A", { locationType: "pinFolder", locationId: "qf-set-pieces" }),
        record("c2", "B", { locationType: "pinFolder", locationId: "old-id" }),
      ],
      state,
    );
    const { initialLibraryLoad, useLibraryStore } = await fresh();
    await initialLibraryLoad();
    const names = useLibraryStore.getState().pinFolders.map((p) => p.name);
    expect(names).toEqual([
      "Goals",
      "Defense",
      "Attack",
      "Free-kicks",
      "Set pieces",
      "Recovered Pin Folder",
    ]);
    expect(useLibraryStore.getState().pinFolders[4].id).toBe("qf-set-pieces");
    const saved = calls("save_library_state");
    expect(saved).toHaveLength(1);
    expect((saved[0] as { state: LibraryFileState }).state.hasInitializedDefaultFolder).toBe(false);
  });

  it("removes an empty legacy default folder only after the store initialised the library", async () => {
    for (const initialised of [true, false]) {
      invoke.mockReset();
      const state = fullState([folder("one", "Folder One", null)]);
      state.hasInitializedDefaultFolder = initialised;
      answer([], state);
      const { initialLibraryLoad, useLibraryStore } = await fresh();
      await initialLibraryLoad();
      const kept = useLibraryStore.getState().folders.some((f) => f.id === "one");
      expect(kept).toBe(!initialised);
    }
  });

  it("never writes the folder state when library.json could not be read at all", async () => {
    answer([record("c1", "A")], new Error("Could not read Library data: Permission denied"));
    const { initialLibraryLoad, useLibraryStore } = await fresh();
    await initialLibraryLoad();
    expect(useLibraryStore.getState().clips).toEqual([]);
    useLibraryStore.getState().createFolder("Scouting", null);
    useLibraryStore.getState().createPinFolder("Mine");
    expect(calls("save_library_state")).toHaveLength(0);
  });

  it("starts from the default folders and saves after unreadable library.json content", async () => {
    answer(
      [record("c1", "A")],
      new Error("Could not read Library data: expected value at line 1 column 1"),
    );
    const { initialLibraryLoad, useLibraryStore } = await fresh();
    await initialLibraryLoad();
    const store = useLibraryStore.getState();
    expect(store.clips.map((c) => c.id)).toEqual(["c1"]);
    expect(store.folders.map((f) => f.name)).toEqual([
      "PRE-MATCH",
      "POST-MATCH",
      "TRAINING",
      "OPPONENTS",
    ]);
    // The defaults are stored at once, and every later change too.
    expect(calls("save_library_state")).toHaveLength(1);
    store.createFolder("Scouting", null);
    expect(calls("save_library_state")).toHaveLength(2);
    const { useStoredStateNoticeStore } = await import("../base/storedState");
    expect(useStoredStateNoticeStore.getState().notices.map((n) => [n.name, n.kind])).toEqual([
      ["library", "keptAside"],
    ]);
  });

  it("runs once however often it is called", async () => {
    answer([], fullState());
    const { initialLibraryLoad } = await fresh();
    await Promise.all([initialLibraryLoad(), initialLibraryLoad()]);
    expect(calls("list_clips")).toHaveLength(1);
  });
});

describe("library edits", () => {
  beforeEach(() => invoke.mockReset());

  async function loaded(clips: ClipRecord[], folders: FolderRecord[] = []) {
    answer(clips, fullState(folders));
    const modules = await fresh();
    await modules.initialLibraryLoad();
    invoke.mockClear();
    return modules;
  }

  it("renames undoably, sending the name each step sets", async () => {
    const { useLibraryStore, undoManager } = await loaded([record("c1", "Clip 1")]);
    const store = useLibraryStore.getState();
    store.renameClip("c1", "  Clip 1 ");
    store.renameClip("c1", "   ");
    expect(undoManager.canUndo()).toBe(false);
    store.renameClip("c1", " Press ");
    expect(undoManager.peekUndoLabel()).toContain("Press");
    undoManager.undo();
    expect(useLibraryStore.getState().clips[0].name).toBe("Clip 1");
    undoManager.redo();
    expect(calls("rename_clip_metadata")).toEqual([
      { clipId: "c1", name: "Press" },
      { clipId: "c1", name: "Clip 1" },
      { clipId: "c1", name: "Press" },
    ]);
  });

  it("names new clips with the smallest free number", async () => {
    const { useLibraryStore } = await loaded([
      record("a", "Clip 1"),
      record("b", "Clip 3"),
      record("c", "Clip 03"),
      record("d", "Clip 2 copy"),
      record("e", "clip 2"),
    ]);
    expect(useLibraryStore.getState().generateClipName()).toBe("Clip 2");
  });

  it("never moves a folder into itself, a descendant or its own parent", async () => {
    const { useLibraryStore } = await loaded(
      [],
      [folder("a", "A", null, 0), folder("b", "B", "a", 0)],
    );
    const before = useLibraryStore.getState().folders;
    for (const [id, parent] of [
      ["a", "a"],
      ["a", "b"],
      ["b", "a"],
    ] as const) {
      useLibraryStore.getState().moveFolderInto(id, parent);
    }
    expect(useLibraryStore.getState().folders).toBe(before);
    expect(calls("save_library_state")).toHaveLength(0);
  });

  it("deleting a folder lifts its children and clips one level and opens its parent", async () => {
    const { useLibraryStore } = await loaded(
      [record("c1", "A", { locationType: "myFolder", locationId: "a" })],
      [folder("a", "A", null, 0), folder("b", "B", "a", 0), folder("c", "C", "a", 1)],
    );
    useLibraryStore.getState().navigateToFolder("a");
    useLibraryStore.getState().deleteFolder("a");
    const s = useLibraryStore.getState();
    const lifted = s.folders.filter((f) => f.id === "b" || f.id === "c");
    expect(lifted.map((f) => [f.parentId, f.sortOrder])).toEqual([
      [null, 4],
      [null, 4],
    ]);
    expect(s.clips[0].locationType).toBe("workspace");
    expect(s.currentFolderId).toBeNull();
    expect(calls("move_clip_location")).toEqual([
      { clipId: "c1", locationType: "workspace", locationId: null },
    ]);
    expect(calls("save_library_state")).toHaveLength(1);
  });

  it("reorders a folder with the index clamped to its siblings", async () => {
    const { useLibraryStore } = await loaded(
      [],
      [
        folder("x", "X", "p", 0),
        folder("y", "Y", "p", 1),
        folder("z", "Z", "p", 2),
        folder("p", "P", null, 5),
      ],
    );
    useLibraryStore.getState().reorderFolder("x", 99);
    const order = () =>
      useLibraryStore
        .getState()
        .folders.filter((f) => f.parentId === "p")
        .sort((a, b) => a.sortOrder - b.sortOrder)
        .map((f) => f.id);
    expect(order()).toEqual(["y", "z", "x"]);
    useLibraryStore.getState().reorderFolder("z", -3);
    expect(order()).toEqual(["z", "y", "x"]);
  });
});
