import { beforeEach, describe, expect, test, vi } from "vitest";
import { setInterfaceLocale } from "../i18n";
import { testClip } from "./testClips";

const invoke = vi.fn();
const shellService = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: (...args: unknown[]) => shellService(...args),
}));

const { exportCommands, exportFileName } = await import("./exportCommands");
const { useExportStore } = await import("./exportStore");
const { isSaveInProgress } = await import("./saveGuards");

beforeEach(() => {
  invoke.mockReset();
  shellService.mockReset();
  setInterfaceLocale("en");
  useExportStore.setState({ status: "idle", current: 0, total: 0, lastSummary: null });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("export file names", () => {
  test.each([
    ["Corner kick: 2/3", "en", "Corner kick 23.mp4"],
    ["  a    b  ", "en", "a b.mp4"],
    ['<a|b>*"c"?\\', "en", "abc.mp4"],
    ["???", "en", "Clip.mp4"],
    ["", "de", "Clip.mp4"],
    ["tab\there", "en", "tab here.mp4"],
  ])("%j in %s gives %j", (name, locale, expected) => {
    setInterfaceLocale(locale);
    expect(exportFileName(name)).toBe(expected);
  });

  test("the default prefix follows the language", () => {
    setInterfaceLocale("fr");
    expect(exportFileName("***")).not.toBe("");
    expect(exportFileName("***")).toMatch(/\.mp4$/);
  });
});

test("a clip without a video rejects with an error object, not a text", async () => {
  const clip = testClip("c", "Goal");
  await expect(exportCommands.exportClip(clip, "/out/Goal.mp4")).rejects.toThrow(
    "This clip has no saved video yet.",
  );
  expect(invoke).not.toHaveBeenCalled();
});

test("the save dialog offers the export name and one mp4 filter", async () => {
  shellService.mockResolvedValue("/out/x.mp4");
  await exportCommands.chooseDestination(testClip("c", "Goal: 1"));
  expect(shellService).toHaveBeenCalledWith("dialog.save", {
    defaultPath: "Goal 1.mp4",
    filters: [{ name: "Video", extensions: ["mp4"] }],
  });
});

describe("batch export", () => {
  // A folder as the native side sees it: taken names answer the next free "(n)".
  function folderHolding(names: string[]) {
    const taken = new Set(names);
    invoke.mockImplementation(async (cmd: string, args: Record<string, string>) => {
      if (cmd === "resolve_export_destination") {
        const dot = args.fileName.lastIndexOf(".");
        const stem = args.fileName.slice(0, dot);
        let name = args.fileName;
        for (let n = 2; taken.has(name); n++) name = `${stem} (${n}).mp4`;
        return `${args.directory}/${name}`;
      }
      if (cmd === "export_clip") {
        if (args.sourcePath.includes("broken")) throw "Could not export this clip: disk full";
        taken.add(args.destinationPath.split("/").pop()!);
      }
    });
    return taken;
  }

  const clip = (id: string, name: string) =>
    testClip(id, name, { filePath: `/clips/${id}/clip.mp4` });

  test.each([
    {
      existing: [],
      names: ["Goal", "Goal", "Goal"],
      out: ["Goal.mp4", "Goal (2).mp4", "Goal (3).mp4"],
    },
    { existing: ["Goal.mp4", "Goal (2).mp4"], names: ["Goal"], out: ["Goal (3).mp4"] },
  ])("names never overwrite: $existing + $names", async ({ existing, names, out }) => {
    folderHolding(existing);
    const result = await exportCommands.exportToDirectory(
      names.map((n, i) => clip(`c${i}`, n)),
      "/out",
      () => {},
    );
    const written = invoke.mock.calls
      .filter(([cmd]) => cmd === "export_clip")
      .map(([, args]) => (args as { destinationPath: string }).destinationPath);
    expect(written).toEqual(out.map((n) => `/out/${n}`));
    expect(result.succeededCount).toBe(names.length);
  });

  test("a failing clip is counted, logged and skipped; the store summarises", async () => {
    folderHolding([]);
    shellService.mockResolvedValue("/out");
    const progress: Array<[number, number, boolean]> = [];
    useExportStore.subscribe((s) => {
      if (s.status === "exporting") progress.push([s.current, s.total, isSaveInProgress()]);
    });
    await useExportStore
      .getState()
      .exportSelected([clip("a", "A"), clip("broken", "B"), clip("c", "C")]);
    const state = useExportStore.getState();
    expect(state).toMatchObject({
      status: "idle",
      total: 3,
      lastSummary: { succeeded: 2, failed: 1 },
    });
    expect(isSaveInProgress()).toBe(false);
    expect(progress).toEqual([
      [0, 3, true],
      [1, 3, true],
      [2, 3, true],
      [3, 3, true],
    ]);
    expect(console.error).toHaveBeenCalledWith(
      '[Quorvane export] failed to export clip "B":',
      "Could not export this clip: disk full",
    );
    expect(shellService).toHaveBeenCalledWith("dialog.open", { directory: true, multiple: false });
  });

  test("a cancelled folder dialog keeps the last summary; a running batch ignores new calls", async () => {
    useExportStore.setState({ lastSummary: { succeeded: 1, failed: 0 } });
    shellService.mockResolvedValue(null);
    await useExportStore.getState().exportSelected([clip("a", "A")]);
    expect(useExportStore.getState().lastSummary).toEqual({ succeeded: 1, failed: 0 });
    useExportStore.setState({ status: "exporting" });
    await useExportStore.getState().exportSelected([clip("a", "A")]);
    expect(shellService).toHaveBeenCalledTimes(1);
  });
});
