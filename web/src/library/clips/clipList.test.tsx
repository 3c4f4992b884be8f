import { Profiler } from "react";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

const invoke = vi.fn();
const shellService = vi.fn();
vi.mock("../../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: (...args: unknown[]) => shellService(...args),
}));

import { useExportStore } from "../../libraryData/exportStore";
import { useAthleteStore } from "../../libraryData/athleteStore";
import { useLibraryStore } from "../../libraryData/libraryStore";
import { ManageLibraryPanel } from "../sidebar/ManageLibraryPanel";
import { testAthlete, testClip } from "../../libraryData/testClips";
import { librarySelectionStore, useSwipeRowStore } from "../../libraryData/clipListStores";

const calls = (cmd: string) =>
  invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);
const clip = (id: string, name: string) =>
  testClip(id, name, { filePath: `/clips/${id}/clip.mp4` });

let pointUnder: Element | null = null;
beforeEach(() => {
  invoke.mockReset().mockResolvedValue(undefined);
  shellService.mockReset().mockResolvedValue(null);
  document.elementFromPoint = () => pointUnder;
  librarySelectionStore.getState().exitSelectionMode();
  useSwipeRowStore.setState({ openRowId: null });
  useExportStore.setState({ status: "idle", current: 0, total: 0, lastSummary: null });
  useLibraryStore.setState({
    clips: [clip("a", "Alpha"), clip("b", "Bravo"), clip("c", "Charlie")],
    folders: [{ id: "f1", name: "Corners", parentId: null, createdAt: "", sortOrder: 0 }],
    pinFolders: [{ id: "p1", name: "Goals", createdAt: "" }],
    activePinFolderId: null,
  });
});
const created: Element[] = [];
afterEach(() => {
  for (const el of created.splice(0)) el.remove();
});

const pointer = { pointerId: 1, button: 0, pointerType: "mouse" };
function gesture(el: Element, path: Array<[number, number]>) {
  const [[x0, y0], ...rest] = path;
  fireEvent.pointerDown(el, { ...pointer, clientX: x0, clientY: y0 });
  for (const [x, y] of rest) fireEvent.pointerMove(el, { ...pointer, clientX: x, clientY: y });
  const [x, y] = path.at(-1)!;
  fireEvent.pointerUp(el, { ...pointer, clientX: x, clientY: y });
  fireEvent.click(el);
}
const row = (name: string) => screen.getByRole("button", { name });
const locationOf = (id: string) => {
  const c = useLibraryStore.getState().clips.find((x) => x.id === id)!;
  return [c.locationType, c.locationId];
};

function dropTarget(attribute: string, value: string) {
  const el = document.createElement("div");
  el.setAttribute(attribute, value);
  document.body.append(el);
  created.push(el);
  return el;
}

describe("row gestures", () => {
  test("a press that moves 7 px each way is a click and opens the clip", async () => {
    const { useVideoSessionStore } = await import("../../session/videoSessionStore");
    render(<ManageLibraryPanel />);
    gesture(row("Alpha"), [
      [100, 100],
      [107, 107],
    ]);
    expect(useVideoSessionStore.getState().video).toMatchObject({
      sourcePath: "/clips/a/clip.mp4",
      mode: "clip_preview",
    });
    useVideoSessionStore.getState().closeSource();
  });

  test("the athletes chip names them in full; a click beside it opens the clip", async () => {
    const user = userEvent.setup();
    const { useVideoSessionStore } = await import("../../session/videoSessionStore");
    useAthleteStore.setState({
      athletes: [
        testAthlete("x", "Maximilian", "Oberhuber-Steinbrecher"),
        testAthlete("y", "Ana", "Kos"),
      ],
    });
    useLibraryStore.getState().updateClip("a", { athleteIds: ["x", "y"] });
    invoke.mockImplementation(async (cmd: string) =>
      cmd === "probe_video" ? { durationSec: 10, fps: 25, hasAudio: true } : undefined,
    );
    render(<ManageLibraryPanel />);
    const chip = within(row("Alpha")).getByRole("button", { name: "Athletes on this clip" });
    await user.hover(chip);
    expect(
      await screen.findByText("Maximilian Oberhuber-Steinbrecher, Ana Kos"),
    ).toBeInTheDocument();
    await user.click(within(row("Alpha")).getByText("Alpha"));
    expect(useVideoSessionStore.getState().video.sourcePath).toBe("/clips/a/clip.mp4");
    useVideoSessionStore.getState().closeSource();
  });

  test.each([
    { name: "folder row", attr: "data-clip-drop-folder", value: "f1", at: ["myFolder", "f1"] },
    {
      name: "pin folder pill",
      attr: "data-clip-drop-pinfolder",
      value: "p1",
      at: ["pinFolder", "p1"],
    },
    {
      name: "Workspace pill",
      attr: "data-clip-drop-workspace",
      value: "",
      at: ["workspace", null],
    },
  ])("a clip dragged onto a $name moves there", ({ attr, value, at }) => {
    useLibraryStore.getState().updateClip("a", { locationType: "pinFolder", locationId: "x" });
    useLibraryStore.setState({
      activePinFolderId: "x",
      pinFolders: [...useLibraryStore.getState().pinFolders, { id: "x", name: "X", createdAt: "" }],
    });
    render(<ManageLibraryPanel />);
    pointUnder = dropTarget(attr, value);
    gesture(row("Alpha"), [
      [100, 100],
      [100, 130],
      [300, 300],
    ]);
    expect(locationOf("a")).toEqual(at);
  });

  test("a drop on no target, or a drag to the right, never swipes and moves nothing", () => {
    render(<ManageLibraryPanel />);
    pointUnder = document.body;
    gesture(row("Alpha"), [
      [100, 100],
      [150, 102],
    ]);
    expect(locationOf("a")).toEqual(["workspace", null]);
    expect(useSwipeRowStore.getState().openRowId).toBeNull();
    expect(calls("move_clip_location")).toEqual([]);
  });

  test("dragging a selected clip in selection mode carries the whole selection", async () => {
    const user = userEvent.setup();
    render(<ManageLibraryPanel />);
    librarySelectionStore.getState().enterSelectionMode();
    await user.click(await screen.findByRole("checkbox", { name: "Select Alpha" }));
    await user.click(screen.getByRole("checkbox", { name: "Select Charlie" }));
    pointUnder = dropTarget("data-clip-drop-folder", "f1");
    gesture(row("Charlie"), [
      [100, 100],
      [100, 120],
      [300, 300],
    ]);
    expect(locationOf("a")).toEqual(["myFolder", "f1"]);
    expect(locationOf("b")).toEqual(["workspace", null]);
    expect(locationOf("c")).toEqual(["myFolder", "f1"]);
  });

  test.each([
    { shift: -50, open: true },
    { shift: -30, open: false },
  ])("a swipe released at $shift px leaves the row open: $open", ({ shift, open }) => {
    render(<ManageLibraryPanel />);
    gesture(row("Bravo"), [
      [200, 100],
      [200 + shift, 102],
    ]);
    expect(useSwipeRowStore.getState().openRowId).toBe(open ? "b" : null);
  });

  test("the swipe delete removes the clip only after delete_clip succeeded", async () => {
    const user = userEvent.setup();
    render(<ManageLibraryPanel />);
    gesture(row("Bravo"), [
      [200, 100],
      [140, 100],
    ]);
    invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "delete_clip") throw "Could not delete this clip.";
    });
    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(useLibraryStore.getState().clips.map((c) => c.id)).toEqual(["a", "b", "c"]);
    invoke.mockResolvedValue({ usedBytes: 1, freeBytes: 2 });
    gesture(row("Bravo"), [
      [200, 100],
      [140, 100],
    ]);
    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(useLibraryStore.getState().clips.map((c) => c.id)).toEqual(["a", "c"]);
    expect(calls("get_local_storage_stats")).toHaveLength(1);
  });
});

describe("the clip on screen", () => {
  test("its row shows it playing, and the clock of the playing video renders no row again", async () => {
    const { useVideoSessionStore } = await import("../../session/videoSessionStore");
    const session = useVideoSessionStore.getState();
    const renders = vi.fn();
    render(
      <Profiler id="library" onRender={renders}>
        <ManageLibraryPanel />
      </Profiler>,
    );
    act(() => {
      session.openSource({
        sourcePath: "/clips/b/clip.mp4",
        assetUrl: "",
        fileName: "clip.mp4",
        mode: "clip_preview",
      });
      useVideoSessionStore.getState().setStatus("playing");
    });
    const shown = document.querySelectorAll("[data-active]");
    expect([...shown].map((el) => el.textContent)).toEqual([expect.stringContaining("Bravo")]);

    renders.mockClear();
    act(() => {
      for (const sec of [1, 2, 3]) useVideoSessionStore.getState().setCurrentTime(sec);
    });
    expect(renders).not.toHaveBeenCalled();
    act(() => useVideoSessionStore.getState().closeSource());
  });
});

describe("row menu", () => {
  async function openMenu(name: string) {
    const user = userEvent.setup();
    render(<ManageLibraryPanel />);
    await user.click(within(row(name)).getByRole("button", { name: "Clip options" }));
    return { user, menu: screen.getByRole("menu", { name: "Clip options" }) };
  }

  test("exports through the save dialog and shows Exported", async () => {
    shellService.mockImplementation(async (op: string) =>
      op === "dialog.save" ? "/out/Alpha.mp4" : null,
    );
    const { user, menu } = await openMenu("Alpha");
    await user.click(within(menu).getByRole("menuitem", { name: "Export Video" }));
    expect(await within(menu).findByRole("menuitem", { name: "Exported" })).toBeDisabled();
    expect(calls("export_clip")).toEqual([
      { sourcePath: "/clips/a/clip.mp4", destinationPath: "/out/Alpha.mp4" },
    ]);
  });

  test("an export failure shows its text; a cancelled dialog changes nothing", async () => {
    shellService.mockResolvedValueOnce(null);
    const { user, menu } = await openMenu("Alpha");
    await user.click(within(menu).getByRole("menuitem", { name: "Export Video" }));
    expect(calls("export_clip")).toEqual([]);
    shellService.mockResolvedValueOnce("/out/a.mp4");
    invoke.mockRejectedValueOnce("Could not export this clip: No space left on device");
    await user.click(within(menu).getByRole("menuitem", { name: "Export Video" }));
    expect(
      await within(menu).findByText("Could not export this clip: No space left on device"),
    ).toBeInTheDocument();
  });

  test("moves to a folder; the current one is disabled", async () => {
    const { user, menu } = await openMenu("Alpha");
    expect(within(menu).getByRole("menuitem", { name: "Move to Workspace" })).toBeDisabled();
    await user.click(within(menu).getByRole("menuitem", { name: "Move to Folder" }));
    await user.click(within(menu).getByRole("menuitem", { name: "Corners" }));
    expect(locationOf("a")).toEqual(["myFolder", "f1"]);
  });

  test("the clip's own pin folder is disabled in the picker", async () => {
    useLibraryStore.getState().updateClip("a", { locationType: "pinFolder", locationId: "p1" });
    useLibraryStore.setState({ activePinFolderId: "p1" });
    const { user, menu } = await openMenu("Alpha");
    await user.click(within(menu).getByRole("menuitem", { name: "Move to Pin Folder" }));
    expect(within(menu).getByRole("menuitem", { name: "Goals" })).toBeDisabled();
  });

  test("delete asks first and keeps the clip when the command fails", async () => {
    invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "delete_clip") throw "busy";
    });
    const { user, menu } = await openMenu("Alpha");
    await user.click(within(menu).getByRole("menuitem", { name: "Delete Clip" }));
    expect(screen.getByText("Delete Clip?")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(useLibraryStore.getState().clips.map((c) => c.id)).toEqual(["a", "b", "c"]);
  });
});

describe("selection bar", () => {
  test("actions appear from two selected clips; a partly failing delete keeps the list true", async () => {
    const user = userEvent.setup();
    render(<ManageLibraryPanel />);
    librarySelectionStore.getState().enterSelectionMode();
    await user.click(await screen.findByRole("checkbox", { name: "Select Alpha" }));
    expect(screen.getByText("1 selected")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Delete Selected Videos" })).toBeNull();
    await user.click(screen.getByRole("checkbox", { name: "Select Bravo" }));
    invoke.mockImplementation(async (cmd: string, args: { clipId?: string }) => {
      if (cmd === "delete_clip" && args.clipId === "b") throw "Could not delete Bravo.";
    });
    await user.click(screen.getByRole("button", { name: "Delete Selected Videos" }));
    const confirm = screen.getByRole("dialog", { name: "Delete Selected Videos?" });
    await user.click(within(confirm).getByRole("button", { name: "Delete" }));
    expect(await within(confirm).findByText("Could not delete Bravo.")).toBeInTheDocument();
    expect(useLibraryStore.getState().clips.map((c) => c.id)).toEqual(["b", "c"]);
    expect(librarySelectionStore.getState().isSelecting).toBe(true);
  });

  test("moving the selection reports the count and the destination", async () => {
    const user = userEvent.setup();
    render(<ManageLibraryPanel />);
    librarySelectionStore.getState().enterSelectionMode();
    await user.click(await screen.findByRole("checkbox", { name: "Select Alpha" }));
    await user.click(screen.getByRole("checkbox", { name: "Select Charlie" }));
    await user.click(screen.getByRole("button", { name: "Move to Folder" }));
    await user.click(screen.getByRole("menuitem", { name: "Goals" }));
    expect(await screen.findByText("2 clips moved to Goals")).toBeInTheDocument();
    expect(calls("move_clip_location")).toHaveLength(2);
  });
});
