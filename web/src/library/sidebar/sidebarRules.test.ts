import { describe, expect, test } from "vitest";
import type { FolderRecord } from "../../libraryData/libraryTypes";
import {
  countVisiblePills,
  folderDropAction,
  folderDropZone,
  reorderWorkingOrder,
  splitBounds,
} from "./sidebarRules";

describe("countVisiblePills", () => {
  test.each([
    { name: "none", widths: [], available: 100, shown: 0 },
    { name: "all fit exactly", widths: [40, 40], available: 88, shown: 2 },
    { name: "two fit beside the overflow", widths: [40, 40, 40], available: 130, shown: 2 },
    {
      name: "the overflow takes the second one's room",
      widths: [40, 40, 40],
      available: 120,
      shown: 1,
    },
    { name: "nothing beside the overflow", widths: [200], available: 100, shown: 0 },
    { name: "two beside the overflow", widths: [30, 30, 30, 30], available: 120, shown: 2 },
  ])("$name", ({ widths, available, shown }) => {
    expect(countVisiblePills(widths, available, 30, 8)).toBe(shown);
  });
});

describe("folderDropZone", () => {
  test.each([
    [100, 100, 40, "before"],
    [109, 100, 40, "before"],
    [110, 100, 40, "nest"],
    [130, 100, 40, "nest"],
    [131, 100, 40, "after"],
    [105, 100, 10, "nest"],
    [103, 100, 10, "before"],
    [50, 100, 0, "nest"],
  ])("y %d on a row at %d of height %d is %s", (y, top, height, zone) => {
    expect(folderDropZone(y, top, height)).toBe(zone);
  });
});

const folder = (id: string, parentId: string | null, sortOrder: number): FolderRecord => ({
  id,
  name: id,
  parentId,
  createdAt: "2025-01-01T00:00:00.000Z",
  sortOrder,
});

describe("folder drop actions", () => {
  // a > a1 > a11; b; c (top level a, b, c in that order)
  const tree = [
    folder("a", null, 0),
    folder("b", null, 1),
    folder("c", null, 2),
    folder("a1", "a", 0),
    folder("a11", "a1", 0),
  ];
  test.each([
    {
      name: "nest into a sibling",
      dragged: "b",
      over: "a",
      zone: "nest",
      out: { kind: "nest", folderId: "b", parentId: "a" },
    },
    { name: "never into itself", dragged: "a", over: "a", zone: "nest", out: null },
    { name: "never into a child", dragged: "a", over: "a1", zone: "nest", out: null },
    { name: "never into a grandchild", dragged: "a", over: "a11", zone: "nest", out: null },
    {
      name: "a child may go up into another top folder",
      dragged: "a11",
      over: "c",
      zone: "nest",
      out: { kind: "nest", folderId: "a11", parentId: "c" },
    },
    {
      name: "after the next sibling",
      dragged: "a",
      over: "b",
      zone: "after",
      out: { kind: "reorder", folderId: "a", index: 1 },
    },
    {
      name: "before the first",
      dragged: "c",
      over: "a",
      zone: "before",
      out: { kind: "reorder", folderId: "c", index: 0 },
    },
    {
      name: "after the last",
      dragged: "a",
      over: "c",
      zone: "after",
      out: { kind: "reorder", folderId: "a", index: 2 },
    },
    { name: "unknown row", dragged: "a", over: "zz", zone: "nest", out: null },
  ] as const)("$name", ({ dragged, over, zone, out }) => {
    expect(folderDropAction(tree, dragged, over, zone)).toEqual(out);
  });
});

test.each([
  [["a", "b", "c"], "a", "c", ["b", "c", "a"]],
  [["a", "b", "c"], "c", "a", ["c", "a", "b"]],
  [["a", "b", "c"], "b", "b", ["a", "b", "c"]],
  [["a", "b", "c"], "b", "x", ["a", "b", "c"]],
])("pill order %j dragging %s over %s gives %j", (order, dragged, over, out) => {
  expect(reorderWorkingOrder(order, dragged, over)).toEqual(out);
});

describe("split bounds", () => {
  test.each([
    { probe: 414, sidebar: 900, out: { min: 274, max: 734 } },
    { probe: 200, sidebar: 900, out: { min: 160, max: 734 } },
    { probe: 414, sidebar: 300, out: { min: 160, max: 160 } },
    { probe: null, sidebar: 900, out: { min: 360, max: 734 } },
  ])("probe $probe in $sidebar px", ({ probe, sidebar, out }) => {
    expect(splitBounds(probe, 500, sidebar)).toEqual(out);
  });
});
