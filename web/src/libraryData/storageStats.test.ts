import { beforeEach, describe, expect, test, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

const { formatStorageBytes, storageFillRatio, useStorageStatsStore } =
  await import("./storageStats");

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;
const TB = GB * 1024;

describe("formatStorageBytes", () => {
  test.each([
    [0, "0 MB"],
    [-5, "0 MB"],
    [1, "1 kB"],
    [100, "1 kB"],
    [1536, "2 kB"],
    [MB - 1, "1,024 kB"],
    [5 * MB, "5 MB"],
    [1.25 * GB, "1.3 GB"],
    [2 * GB, "2 GB"],
    [1.04 * TB, "1 TB"],
    [1.05 * TB, "1.1 TB"],
  ])("%d bytes is %s", (bytes, text) => {
    expect(formatStorageBytes(bytes)).toBe(text);
  });
});

test.each([
  [{ usedBytes: GB, freeBytes: 3 * GB }, 0.25],
  [{ usedBytes: 0, freeBytes: 0 }, null],
  [{ usedBytes: GB, freeBytes: null }, null],
  [{ usedBytes: 2 * GB, freeBytes: 0 }, 1],
])("bar fill of %j is %s", (stats, ratio) => {
  expect(storageFillRatio(stats)).toBe(ratio);
});

describe("refresh", () => {
  beforeEach(() => {
    invoke.mockReset();
    useStorageStatsStore.setState({ stats: null, loading: false, hasFetchedOnce: false });
  });

  test("a failed refresh keeps the figures shown before", async () => {
    invoke.mockResolvedValueOnce({ usedBytes: 10, freeBytes: 20 });
    await useStorageStatsStore.getState().refresh();
    invoke.mockRejectedValueOnce("no clips root");
    await useStorageStatsStore.getState().refresh();
    expect(useStorageStatsStore.getState()).toMatchObject({
      stats: { usedBytes: 10, freeBytes: 20 },
      loading: false,
      hasFetchedOnce: true,
    });
  });
});
