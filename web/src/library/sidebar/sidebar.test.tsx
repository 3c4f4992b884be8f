import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: vi.fn(async () => null),
}));

import { libraryWriteGate, useLibraryStore } from "../../libraryData/libraryStore";
import type { FolderRecord } from "../../libraryData/libraryTypes";
import { testClip } from "../../libraryData/testClips";
import { MyFoldersPanel } from "./MyFoldersPanel";
import { QuickFoldersBar } from "./QuickFoldersBar";

const pin = (id: string) => ({ id, name: id.toUpperCase(), createdAt: "2025-01-01T00:00:00.000Z" });
const folder = (id: string, parentId: string | null, sortOrder: number): FolderRecord => ({
  id,
  name: `Folder ${id}`,
  parentId,
  createdAt: "2025-01-01T00:00:00.000Z",
  sortOrder,
});
const calls = (cmd: string) =>
  invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);

let pointUnder: Element | null = null;
beforeEach(() => {
  invoke.mockReset().mockResolvedValue({ usedBytes: 0, freeBytes: null });
  libraryWriteGate.loaded(true);
  document.elementFromPoint = () => pointUnder;
  // Every pill fits: the row is wide and jsdom measures nothing else.
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(2000);
});
afterEach(() => vi.restoreAllMocks());

function press(el: Element, x: number, y: number) {
  fireEvent.pointerDown(el, {
    pointerId: 1,
    button: 0,
    pointerType: "mouse",
    clientX: x,
    clientY: y,
  });
}
function move(el: Element, x: number, y: number) {
  fireEvent.pointerMove(el, { pointerId: 1, pointerType: "mouse", clientX: x, clientY: y });
}
function release(el: Element, x: number, y: number) {
  fireEvent.pointerUp(el, { pointerId: 1, pointerType: "mouse", clientX: x, clientY: y });
}

describe("quick folders bar", () => {
  beforeEach(() => {
    useLibraryStore.setState({
      clips: [
        testClip("c1", "One", { locationType: "pinFolder", locationId: "b" }),
        testClip("c2", "Two", { locationType: "pinFolder", locationId: "b" }),
      ],
      pinFolders: [pin("a"), pin("b"), pin("c")],
      activePinFolderId: null,
    });
  });
  const pills = () =>
    screen
      .getAllByRole("button", { pressed: false })
      .concat(screen.queryAllByRole("button", { pressed: true }))
      .map((b) => b.getAttribute("data-pin-folder-reorder-id"))
      .filter(Boolean);

  test("labels carry the clip count; a click toggles the pin folder", async () => {
    const user = userEvent.setup();
    render(<QuickFoldersBar />);
    expect(screen.getByRole("button", { name: "B (2)" })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "A" }));
    expect(useLibraryStore.getState().activePinFolderId).toBe("a");
    expect(screen.getByRole("button", { name: "A" })).toHaveAttribute("aria-pressed", "true");
    await user.click(screen.getByRole("button", { name: "A" }));
    expect(useLibraryStore.getState().activePinFolderId).toBeNull();
    expect(screen.getByRole("button", { name: "Workspace" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
  });

  test("dragging a pill onto the third puts it third and does not toggle it", () => {
    render(<QuickFoldersBar />);
    const a = screen.getByRole("button", { name: "A" });
    pointUnder = screen.getByRole("button", { name: "C" });
    press(a, 10, 10);
    move(a, 14, 12);
    expect(useLibraryStore.getState().pinFolders.map((p) => p.id)).toEqual(["a", "b", "c"]);
    move(a, 200, 12);
    expect(pills()).toEqual(expect.arrayContaining(["a", "b", "c"]));
    release(a, 200, 12);
    fireEvent.click(a);
    expect(useLibraryStore.getState().pinFolders.map((p) => p.id)).toEqual(["b", "c", "a"]);
    expect(useLibraryStore.getState().activePinFolderId).toBeNull();
    const saved = calls("save_library_state").at(-1) as { state: { pinFolders: { id: string }[] } };
    expect(saved.state.pinFolders.map((p) => p.id)).toEqual(["b", "c", "a"]);
  });

  test("a press that moves less than 6 px is a click", async () => {
    render(<QuickFoldersBar />);
    const a = screen.getByRole("button", { name: "A" });
    pointUnder = screen.getByRole("button", { name: "C" });
    press(a, 10, 10);
    move(a, 15, 15);
    release(a, 15, 15);
    fireEvent.click(a);
    expect(useLibraryStore.getState().pinFolders.map((p) => p.id)).toEqual(["a", "b", "c"]);
    expect(useLibraryStore.getState().activePinFolderId).toBe("a");
  });

  test("create, then rename by double click with the name alone offered", async () => {
    const user = userEvent.setup();
    render(<QuickFoldersBar />);
    await user.click(screen.getByRole("button", { name: "Create Pin Folder" }));
    await user.type(
      screen.getByRole("textbox", { name: "New Pin Folder name" }),
      " Set pieces {Enter}",
    );
    expect(useLibraryStore.getState().pinFolders[0].name).toBe("Set pieces");
    await user.dblClick(screen.getByRole("button", { name: "B (2)" }));
    const field = screen.getByRole("textbox", { name: "Pin Folder name" });
    expect(field).toHaveValue("B");
    await user.clear(field);
    await user.type(field, "Pressing{Enter}");
    expect(useLibraryStore.getState().pinFolders.find((p) => p.id === "b")?.name).toBe("Pressing");
    await user.click(screen.getByRole("button", { name: "Create Pin Folder" }));
    await user.type(screen.getByRole("textbox", { name: "New Pin Folder name" }), "Nope{Escape}");
    expect(useLibraryStore.getState().pinFolders).toHaveLength(4);
  });
});

describe("my folders tree", () => {
  beforeEach(() => {
    useLibraryStore.setState({
      clips: [testClip("c1", "In A", { locationType: "myFolder", locationId: "a1" })],
      folders: [
        folder("a", null, 0),
        folder("b", null, 1),
        folder("c", null, 2),
        folder("a1", "a", 0),
      ],
      pinFolders: [],
      currentFolderId: null,
    });
  });

  function rowBox(row: HTMLElement, top: number, height: number) {
    row.getBoundingClientRect = () =>
      ({
        top,
        height,
        bottom: top + height,
        left: 0,
        right: 200,
        width: 200,
        x: 0,
        y: top,
      }) as DOMRect;
  }
  const row = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}`) });
  const folderOf = (id: string) => useLibraryStore.getState().folders.find((f) => f.id === id)!;

  test.each([
    { name: "middle of a sibling nests", y: 120, parent: "c", order: null },
    { name: "lower band of a sibling goes after it", y: 135, parent: null, order: ["b", "c", "a"] },
    {
      name: "upper band of a sibling goes before it",
      y: 102,
      parent: null,
      order: ["b", "a", "c"],
    },
  ])("$name", ({ y, parent, order }) => {
    render(<MyFoldersPanel />);
    const dragged = row("Folder a");
    const target = row("Folder c");
    rowBox(target, 100, 40);
    pointUnder = target;
    press(dragged, 10, 10);
    move(dragged, 10, 40);
    move(dragged, 10, y);
    release(dragged, 10, y);
    expect(folderOf("a").parentId).toBe(parent);
    if (order) {
      const top = useLibraryStore
        .getState()
        .folders.filter((f) => f.parentId === null)
        .sort((p, q) => p.sortOrder - q.sortOrder)
        .map((f) => f.id);
      expect(top).toEqual(order);
    } else {
      // The folders it left are renumbered without a gap.
      expect([folderOf("b").sortOrder, folderOf("c").sortOrder]).toEqual([0, 1]);
    }
  });

  test("a folder is never dropped into its own child", () => {
    useLibraryStore.setState({ currentFolderId: null });
    render(<MyFoldersPanel />);
    const dragged = row("Folder a");
    // The child is shown elsewhere on screen, e.g. in a second list.
    const child = document.createElement("div");
    child.setAttribute("data-folder-reorder-nest", "a1");
    document.body.append(child);
    pointUnder = child;
    press(dragged, 10, 10);
    move(dragged, 10, 40);
    release(dragged, 10, 40);
    expect(folderOf("a").parentId).toBeNull();
    child.remove();
  });

  test("counts clips of the subtree, opens folders after a click and lists their clips", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<MyFoldersPanel />);
    expect(row("Folder a")).toHaveTextContent("Folder a (1)");
    fireEvent.click(row("Folder a"));
    act(() => vi.advanceTimersByTime(300));
    expect(useLibraryStore.getState().currentFolderId).toBe("a");
    fireEvent.click(row("Folder a1"));
    act(() => vi.advanceTimersByTime(300));
    expect(screen.getByRole("button", { name: "In A" })).toBeInTheDocument();
    expect(screen.getByText("All Folders")).toBeInTheDocument();
    vi.useRealTimers();
  });

  test("double click renames (undoable) instead of opening", async () => {
    const user = userEvent.setup();
    render(<MyFoldersPanel />);
    await user.dblClick(row("Folder b"));
    const field = screen.getByRole("textbox", { name: "Folder name" });
    await user.clear(field);
    await user.type(field, "Set plays{Enter}");
    expect(folderOf("b").name).toBe("Set plays");
    await new Promise((r) => setTimeout(r, 300));
    expect(useLibraryStore.getState().currentFolderId).toBeNull();
    const { undoManager } = await import("../../base/undoManager");
    act(() => void undoManager.undo());
    expect(folderOf("b").name).toBe("Folder b");
  });
});

describe("library split", () => {
  test("the divider drags within the bounds and the height is remembered", async () => {
    const { LibrarySidebar } = await import("./LibrarySidebar");
    const { useLibrarySplitStore } = await import("./sidebarStores");
    useLibrarySplitStore.setState({ manageLibraryHeightPx: null });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(900);
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
      top: 0,
      left: 0,
      right: 268,
      bottom: 414,
      width: 268,
      height: 414,
      x: 0,
      y: 0,
      toJSON: () => ({}),
    });
    useLibraryStore.setState({ clips: [], folders: [], pinFolders: [], activePinFolderId: null });
    render(<LibrarySidebar />);
    const divider = screen.getByRole("separator", { name: "Resize Manage Library / My Folders" });
    const drag = (dy: number) => {
      press(divider, 10, 500);
      move(divider, 10, 500 + dy);
      release(divider, 10, 500 + dy);
    };
    drag(-400);
    // min = max(414 - 140, 160) = 274
    expect(useLibrarySplitStore.getState().manageLibraryHeightPx).toBe(274);
    drag(1000);
    // max = 900 - 6 - 160 = 734
    expect(useLibrarySplitStore.getState().manageLibraryHeightPx).toBe(734);
    expect(JSON.parse(localStorage.getItem("quorvane-library-split")!).state).toEqual({
      manageLibraryHeightPx: 734,
    });
  });

  test("a stored height that no longer fits is reduced", async () => {
    const { LibrarySidebar } = await import("./LibrarySidebar");
    const { useLibrarySplitStore } = await import("./sidebarStores");
    useLibrarySplitStore.setState({ manageLibraryHeightPx: 2000 });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(700);
    render(<LibrarySidebar />);
    expect(useLibrarySplitStore.getState().manageLibraryHeightPx).toBe(534);
  });
});
