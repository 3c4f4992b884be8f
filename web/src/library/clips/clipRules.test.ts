import { beforeEach, describe, expect, test, vi } from "vitest";
import { testClip } from "../../libraryData/testClips";

const invoke = vi.fn();
vi.mock("../../base/bridge", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

const { clipHasVoice, groupClipsByDay, hitTestClipDropTarget, isClipAtLocation } =
  await import("../../libraryData/clipRules");
const { createSelectionStore, useMultiMoveStore } =
  await import("../../libraryData/clipListStores");
const { deleteLibraryClips, deleteLibraryClip } = await import("./clipDeletion");
const { useLibraryStore } = await import("../../libraryData/libraryStore");
const { useVideoSessionStore } = await import("../../session/videoSessionStore");

const calls = (cmd: string) =>
  invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);

beforeEach(() => invoke.mockReset());

test.each([
  [{ locationType: "workspace", locationId: null }, { type: "workspace" }, true],
  [{ locationType: "pinFolder", locationId: "p" }, { type: "pinFolder", id: "p" }, true],
  [{ locationType: "pinFolder", locationId: "p" }, { type: "pinFolder", id: "q" }, false],
  [{ locationType: "myFolder", locationId: "p" }, { type: "pinFolder", id: "p" }, false],
  [{ locationType: "myFolder", locationId: "f" }, { type: "myFolder", id: "f" }, true],
] as const)("clip at %j is at %j: %s", (clip, location, at) => {
  expect(isClipAtLocation(clip, location)).toBe(at);
});

test.each([
  [{}, false],
  [{ mainPauseVoice: { assetRef: "a" } }, true],
  [{ drawingEvents: [{ id: "d", voice: null }] }, false],
  [{ drawingEvents: [{ id: "d", voice: { assetRef: "v" } }] }, true],
  [{ movingVideoNarrations: [{ id: "n" }] }, true],
])("voice of %j: %s", (fields, voice) => {
  expect(clipHasVoice(fields)).toBe(voice);
});

test("drop targets: folder before pin folder before Workspace; empty values do not count", () => {
  document.body.innerHTML = `
    <div data-clip-drop-workspace>
      <div data-clip-drop-pinfolder="p1"><span id="in-pin">x</span>
        <div data-clip-drop-folder="f1"><span id="in-folder">y</span></div>
        <div data-clip-drop-folder=""><span id="empty-folder">z</span></div>
      </div>
      <span id="in-workspace">w</span>
    </div>
    <span id="outside">o</span>`;
  const cases: Array<[string, unknown]> = [
    ["in-folder", { type: "folder", id: "f1" }],
    ["empty-folder", { type: "pinFolder", id: "p1" }],
    ["in-pin", { type: "pinFolder", id: "p1" }],
    ["in-workspace", { type: "workspace" }],
    ["outside", null],
  ];
  for (const [id, target] of cases) {
    document.elementFromPoint = () => document.getElementById(id);
    expect(hitTestClipDropTarget(1, 1)).toEqual(target);
  }
});

test("clips group by day in the order of their first clip, updatedAt before createdAt", () => {
  const groups = groupClipsByDay(
    [
      testClip("a", "A", { createdAt: "d1" }),
      testClip("b", "B", { createdAt: "d0", updatedAt: "d2" }),
      testClip("c", "C", { createdAt: "d1" }),
    ],
    (t) => t,
  );
  expect(groups.map((g) => [g.label, g.clips.map((c) => c.id)])).toEqual([
    ["d1", ["a", "c"]],
    ["d2", ["b"]],
  ]);
});

describe("selection", () => {
  test("toggle adds and removes; entering and leaving clear the set", () => {
    const store = createSelectionStore();
    store.getState().enterSelectionMode();
    store.getState().toggle("a");
    store.getState().toggle("b");
    store.getState().toggle("a");
    expect([...store.getState().selectedIds]).toEqual(["b"]);
    store.getState().exitSelectionMode();
    expect(store.getState()).toMatchObject({ isSelecting: false, selectedIds: new Set() });
  });

  test("moving three clips of which one is there already reports three and sends two", () => {
    useLibraryStore.setState({
      clips: [
        testClip("a", "A"),
        testClip("b", "B", { locationType: "pinFolder", locationId: "p" }),
        testClip("c", "C"),
      ],
    });
    invoke.mockResolvedValue(undefined);
    useMultiMoveStore
      .getState()
      .moveSelected(useLibraryStore.getState().clips, { type: "pinFolder", id: "p" }, "Goals");
    expect(useMultiMoveStore.getState().lastSummary).toEqual({
      count: 3,
      destinationLabel: "Goals",
    });
    expect(calls("move_clip_location").map((a) => (a as { clipId: string }).clipId)).toEqual([
      "a",
      "c",
    ]);
  });
});

describe("deleting clips follows the disk", () => {
  beforeEach(() => {
    useLibraryStore.setState({
      clips: ["a", "b", "c"].map((id) => testClip(id, id, { filePath: `/clips/${id}/clip.mp4` })),
    });
  });
  const listed = () => useLibraryStore.getState().clips.map((c) => c.id);

  test.each([
    { name: "all succeed", failing: [], left: [], rejects: false },
    {
      name: "one fails: only it stays, and the batch rejects",
      failing: ["b"],
      left: ["b"],
      rejects: true,
    },
    { name: "all fail", failing: ["a", "b", "c"], left: ["a", "b", "c"], rejects: true },
  ])("$name", async ({ failing, left, rejects }) => {
    invoke.mockImplementation(async (cmd: string, args: { clipId?: string }) => {
      if (cmd === "delete_clip" && failing.includes(args.clipId!)) throw "Could not delete";
      if (cmd === "get_local_storage_stats") return { usedBytes: 0, freeBytes: null };
    });
    const run = deleteLibraryClips(useLibraryStore.getState().clips);
    if (rejects) await expect(run).rejects.toBe("Could not delete");
    else await run;
    expect(listed()).toEqual(left);
    expect(calls("get_local_storage_stats")).toHaveLength(1);
  });

  test("one clip: a failure keeps it; deleting the previewed clip leaves the preview", async () => {
    invoke.mockRejectedValueOnce("busy");
    await expect(deleteLibraryClip("a")).rejects.toBe("busy");
    expect(listed()).toEqual(["a", "b", "c"]);
    useVideoSessionStore.setState({
      video: {
        ...useVideoSessionStore.getState().video,
        sourcePath: "/clips/a/clip.mp4",
        mode: "clip_preview",
        status: "playing",
      },
    });
    invoke.mockResolvedValue(undefined);
    await deleteLibraryClip("a");
    expect(listed()).toEqual(["b", "c"]);
    expect(useVideoSessionStore.getState().video.sourcePath).toBe("");
  });
});

describe("the rendered band of a long list", async () => {
  const { layoutLines, renderedBand, visibleLines } = await import("./VirtualClipList");
  const groups = [0, 1, 2].map((g) => ({
    label: `day ${g}`,
    clips: Array.from({ length: 100 }, (_, i) => testClip(`c${g}-${i}`, `Clip ${i}`)),
  }));
  const { lines, height } = layoutLines(groups);

  test("heights add up: a header per group and a row per clip", () => {
    expect(height).toBe(3 * 28 + 300 * 56);
  });

  test.each([0, 1000, 5600, height - 600])("at scroll %d only the band is rendered", (top) => {
    const band = renderedBand(top, 600);
    const shown = visibleLines(lines, band);
    const expected = lines.filter((l) => {
      const h = l.kind === "header" ? 28 : 56;
      return l.top + h > band.from && l.top < band.to;
    });
    expect(shown).toEqual(expected);
    expect(shown.length).toBeLessThan(30);
    // The visible part is always inside the band.
    expect(band.from).toBeLessThanOrEqual(top);
    expect(band.to).toBeGreaterThanOrEqual(top + 600);
  });

  test("scrolling within one row step keeps the band", () => {
    expect(renderedBand(1010, 600)).toEqual(renderedBand(1030, 600));
    expect(renderedBand(1010, 600)).not.toEqual(renderedBand(1070, 600));
  });
});
