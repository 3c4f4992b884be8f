import { describe, expect, it } from "vitest";
import type { AthleteItem } from "../libraryData/athleteStore";
import type { FolderRecord, PinFolderRecord } from "../libraryData/libraryTypes";
import { testClip as clip } from "../libraryData/testClips";
import { searchLibrary } from "./searchLibrary";

const folder = (id: string, name: string, parentId: string | null = null): FolderRecord => ({
  id,
  name,
  parentId,
  createdAt: "2025-03-01T10:00:00.000Z",
  sortOrder: 0,
});
const athlete = (
  id: string,
  firstName: string,
  lastName: string,
  extra: Partial<AthleteItem> = {},
): AthleteItem => ({
  id,
  firstName,
  lastName,
  position: "",
  shirtNumber: "",
  createdAt: "2025-01-01T00:00:00.000Z",
  updatedAt: "2025-01-01T00:00:00.000Z",
  favorite: false,
  sport: "football",
  affiliationType: "club",
  ...extra,
});

const folders = [
  folder("f1", "Attack drills"),
  folder("f2", "Corners", "f1"),
  folder("f3", "Set plays", "f2"),
];
const pins: PinFolderRecord[] = [
  { id: "p1", name: "Goals", createdAt: "2025-03-01T10:00:00.000Z" },
];
const athletes = [
  athlete("a1", "Luka", "Perić", { shirtNumber: "10", clubName: "Dinamo" }),
  athlete("a2", "Ivan", "Horvat", { position: "Striker" }),
];

describe("searchLibrary", () => {
  it("answers nothing for a blank query", () => {
    const clips = [clip("c1", "Goal 10")];
    expect(searchLibrary("   ", clips, folders, pins, athletes)).toEqual({
      clips: [],
      folders: [],
      pinFolders: [],
    });
  });

  it("lists clips matched by name first, then clips of matching athletes with their names", () => {
    const clips = [
      clip("c1", "Counter", { athleteIds: ["a1"] }),
      clip("c2", "Press 10", { athleteIds: [] }),
      clip("c3", "Build-up", {
        athleteIds: ["a2", "a1"],
        locationType: "pinFolder",
        locationId: "p1",
      }),
    ];
    const result = searchLibrary("10", clips, folders, pins, athletes);
    expect(result.clips.map((r) => r.clip.id)).toEqual(["c2", "c1", "c3"]);
    expect(result.clips.map((r) => r.athleteNames)).toEqual([[], ["Luka Perić"], ["Luka Perić"]]);
    expect(result.clips[2].locationLabel).toBe("Goals");
  });

  it.each([
    ["first name", "luka"],
    ["last name", "PERIĆ"],
    ["full name", "luka per"],
    ["shirt number", "10"],
    ["club", "dinamo"],
  ])("matches an athlete by %s", (_what, query) => {
    const result = searchLibrary(
      query,
      [clip("c1", "Run", { athleteIds: ["a1"] })],
      [],
      [],
      athletes,
    );
    expect(result.clips.map((r) => r.clip.id)).toEqual(["c1"]);
  });

  it("keeps at most 6 of each kind", () => {
    const clips = Array.from({ length: 9 }, (_, i) => clip(`c${i}`, `Corner ${i}`));
    const manyFolders = Array.from({ length: 9 }, (_, i) => folder(`f${i}`, `Corner set ${i}`));
    const manyPins = Array.from({ length: 9 }, (_, i) => ({
      id: `p${i}`,
      name: `Corner pin ${i}`,
      createdAt: "",
    }));
    const result = searchLibrary("corner", clips, manyFolders, manyPins, []);
    expect(result.clips.map((r) => r.clip.id)).toEqual(["c0", "c1", "c2", "c3", "c4", "c5"]);
    expect(result.folders).toHaveLength(6);
    expect(result.pinFolders).toHaveLength(6);
  });

  it("gives folders their ancestors as context and top-level folders My Folders", () => {
    const result = searchLibrary("s", [], folders, pins, []);
    expect(result.folders.map((r) => [r.folder.id, r.context])).toEqual([
      ["f1", "My Folders"],
      ["f2", "Attack drills"],
      ["f3", "Attack drills / Corners"],
    ]);
    expect(result.pinFolders.map((p) => p.id)).toEqual(["p1"]);
  });

  it("labels clip locations by workspace, folder path and unknown pin folder", () => {
    const clips = [
      clip("c1", "Play A"),
      clip("c2", "Play B", { locationType: "myFolder", locationId: "f3" }),
      clip("c3", "Play C", { locationType: "pinFolder", locationId: "gone" }),
      clip("c4", "Play D", { locationType: "myFolder", locationId: "gone" }),
    ];
    const labels = searchLibrary("play", clips, folders, pins, []).clips.map(
      (r) => r.locationLabel,
    );
    expect(labels).toEqual([
      "Workspace",
      "Attack drills / Corners / Set plays",
      "Pin Folder",
      "Folder",
    ]);
  });
});
