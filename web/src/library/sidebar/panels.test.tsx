import { eventually } from "../../testWaits";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, test, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: vi.fn(async () => null),
}));

import { AthleteVideosPanel } from "../athletes/AthleteVideosPanel";
import { useAthleteStore } from "../../libraryData/athleteStore";
import { useStorageStatsStore } from "../../libraryData/storageStats";
import { useLibraryStore } from "../../libraryData/libraryStore";
import { testAthlete, testClip } from "../../libraryData/testClips";
import { StorageWidget } from "./StorageWidget";

const GB = 1024 ** 3;

describe("storage widget", () => {
  beforeEach(() => {
    invoke.mockReset();
    useStorageStatsStore.setState({ stats: null, loading: false, hasFetchedOnce: false });
  });

  test.each([
    { stats: { usedBytes: GB, freeBytes: 3 * GB }, summary: "1 GB used · 3 GB free", bar: "25%" },
    { stats: { usedBytes: 5 * 1024 ** 2, freeBytes: null }, summary: "5 MB used", bar: null },
    { stats: { usedBytes: 0, freeBytes: 0 }, summary: "0 MB used · 0 MB free", bar: null },
  ])("$summary", async ({ stats, summary, bar }) => {
    invoke.mockResolvedValue(stats);
    render(<StorageWidget />);
    const widget = await screen.findByTestId("storage-widget");
    expect(widget).toHaveTextContent(`Local Video Storage${summary}`);
    const fill = widget.querySelector("[style]") as HTMLElement | null;
    expect(fill?.style.width ?? null).toBe(bar);
    expect(invoke).toHaveBeenCalledWith("get_local_storage_stats");
  });

  test("a failed first refresh draws nothing", async () => {
    invoke.mockRejectedValue("Could not create the clips directory");
    render(<StorageWidget />);
    await eventually(() => expect(useStorageStatsStore.getState().hasFetchedOnce).toBe(true));
    expect(screen.queryByTestId("storage-widget")).toBeNull();
  });
});

test("Delete All in an athlete's panel deletes every clip tagged with the athlete, wherever it is filed", async () => {
  const user = userEvent.setup();
  invoke.mockReset().mockResolvedValue(undefined);
  useAthleteStore.setState({
    athletes: [testAthlete("a1", "Mia", "Stone")],
    activeAthleteId: "a1",
  });
  useLibraryStore.setState({
    clips: [
      testClip("c1", "In a folder", {
        athleteIds: ["a1"],
        locationType: "myFolder",
        locationId: "f",
      }),
      testClip("c2", "Untagged"),
      testClip("c3", "In a pin folder", {
        athleteIds: ["a1"],
        locationType: "pinFolder",
        locationId: "p",
      }),
    ],
  });
  render(<AthleteVideosPanel />);
  expect(screen.getByRole("heading", { name: "Mia Stone Videos" })).toBeInTheDocument();
  await user.click(screen.getByRole("button", { name: "Library options" }));
  await user.click(screen.getByRole("menuitem", { name: "Delete All Videos" }));
  const menu = screen.getByRole("menu");
  // The confirmation names what goes: clips in other folders are deleted too.
  expect(menu).toHaveTextContent(
    "Every clip tagged with Mia Stone will be permanently removed, in whatever folder it is filed.",
  );
  expect(menu).not.toHaveTextContent("not affected");
  await user.click(within(menu).getByRole("button", { name: "Delete All" }));
  await eventually(() => expect(useLibraryStore.getState().clips.map((c) => c.id)).toEqual(["c2"]));
  expect(
    invoke.mock.calls.filter(([cmd]) => cmd === "delete_clip").map(([, a]) => a.clipId),
  ).toEqual(["c1", "c3"]);
  expect(screen.getByText("No clips saved for this athlete yet.")).toBeInTheDocument();
});
