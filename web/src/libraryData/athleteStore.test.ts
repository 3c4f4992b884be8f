import { beforeEach, describe, expect, test, vi } from "vitest";
import type { AthleteRecord } from "./athleteModel";
import { testClip } from "./testClips";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

async function fresh() {
  vi.resetModules();
  const athletes = await import("./athleteStore");
  const library = await import("./libraryStore");
  return { ...athletes, ...library };
}

const calls = (cmd: string) =>
  invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);

function record(id: string, extra: Partial<AthleteRecord> = {}): AthleteRecord {
  return {
    id,
    firstName: id,
    lastName: "Test",
    position: "",
    shirtNumber: "",
    photoPath: null,
    clubName: null,
    clubLogoPath: null,
    createdAt: "2024-01-01T00:00:00.000Z",
    updatedAt: "2024-01-01T00:00:00.000Z",
    favorite: false,
    sport: "football",
    affiliationType: "club",
    email: null,
    ...extra,
  };
}

function loadWith(records: AthleteRecord[]) {
  invoke.mockImplementation(async (cmd: string) =>
    cmd === "load_athletes" ? { athletes: records } : undefined,
  );
}

beforeEach(() => {
  invoke.mockReset();
  localStorage.clear();
});

describe("start-up selection", () => {
  test.each([
    {
      name: "empty roster selects nothing",
      records: [],
      remembered: null,
      selected: null,
    },
    {
      name: "a remembered non-favourite is not restored; the newest favourite is",
      records: [
        record("a1", { favorite: true, createdAt: "2024-05-01T00:00:00.000Z" }),
        record("a2", { createdAt: "2026-01-01T00:00:00.000Z" }),
        record("a3", { favorite: true, createdAt: "2025-05-01T00:00:00.000Z" }),
      ],
      remembered: "a2",
      selected: "a3",
    },
    {
      name: "a remembered favourite wins over newer ones",
      records: [
        record("a1", { favorite: true, createdAt: "2024-05-01T00:00:00.000Z" }),
        record("a3", { favorite: true, createdAt: "2025-05-01T00:00:00.000Z" }),
      ],
      remembered: "a1",
      selected: "a1",
    },
    {
      name: "without favourites the newest athlete; ties keep list order",
      records: [record("x"), record("y")],
      remembered: null,
      selected: "x",
    },
  ])("$name", async ({ records, remembered, selected }) => {
    const s = await fresh();
    s.useAthleteSelectionPreferenceStore.getState().setLastSelectedAthleteId(remembered);
    loadWith(records);
    await s.initialAthletesLoad();
    expect(s.useAthleteStore.getState().selectedAthleteId).toBe(selected);
    expect(s.useAthleteStore.getState().activeAthleteId).toBeNull();
  });
});

test("records load with defaults for unknown values and write back with all 14 keys", async () => {
  const s = await fresh();
  loadWith([record("a", { sport: "curling", affiliationType: "team", clubName: "FC" })]);
  await s.initialAthletesLoad();
  const [item] = s.useAthleteStore.getState().athletes;
  expect(item).toMatchObject({ sport: "football", affiliationType: "club", clubName: "FC" });
  expect("photoPath" in item).toBe(false);
  s.useAthleteStore.getState().updateAthlete("a", { position: "GK" });
  const [saved] = calls("save_athletes");
  const written = (saved as { state: { athletes: AthleteRecord[] } }).state.athletes[0];
  expect(Object.keys(written)).toEqual([
    "id",
    "firstName",
    "lastName",
    "position",
    "shirtNumber",
    "photoPath",
    "clubName",
    "clubLogoPath",
    "createdAt",
    "updatedAt",
    "favorite",
    "sport",
    "affiliationType",
    "email",
  ]);
  expect(written).toMatchObject({ sport: "football", position: "GK", photoPath: null });
});

test.each([
  ["could not be read at all", "Could not read athlete data: Permission denied", 0],
  ["held unreadable content", "Could not read athlete data: expected value at line 1 column 1", 1],
])(
  "a roster that %s is written over only when its content was unreadable",
  async (_n, failure, saves) => {
    const s = await fresh();
    invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "load_athletes") throw failure;
    });
    await s.initialAthletesLoad();
    s.useAthleteStore.getState().createAthlete({
      firstName: "A",
      lastName: "B",
      position: "",
      shirtNumber: "",
      favorite: false,
      sport: "football",
      affiliationType: "club",
    });
    expect(s.useAthleteStore.getState().athletes).toHaveLength(1);
    expect(calls("save_athletes")).toHaveLength(saves);
  },
);

describe("roster actions", () => {
  async function loaded(records: AthleteRecord[]) {
    const s = await fresh();
    loadWith(records);
    await s.initialAthletesLoad();
    return s;
  }

  test("create appends with the given id and selects it without remembering", async () => {
    const s = await loaded([record("a")]);
    const item = s.useAthleteStore.getState().createAthlete(
      {
        firstName: "N",
        lastName: "M",
        position: "",
        shirtNumber: "",
        favorite: false,
        sport: "tennis",
        affiliationType: "club",
      },
      "athlete-draft-1",
    );
    expect(item.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(s.useAthleteStore.getState().athletes.map((a) => a.id)).toEqual([
      "a",
      "athlete-draft-1",
    ]);
    expect(s.useAthleteStore.getState().selectedAthleteId).toBe("athlete-draft-1");
    expect(s.useAthleteSelectionPreferenceStore.getState().lastSelectedAthleteId).toBeNull();
    const fallback = s.useAthleteStore.getState().createAthlete(item);
    expect(fallback.id).toMatch(/^athlete-[0-9a-f-]{36}$/);
  });

  test("deleting the selected and active athlete selects the first remaining and untags clips", async () => {
    const s = await loaded([record("a"), record("b"), record("c")]);
    s.useLibraryStore.setState({
      clips: [
        testClip("c1", "One", { athleteIds: ["b", "a"] }),
        testClip("c2", "Two", { athleteIds: ["c"] }),
      ],
    });
    s.useAthleteStore.getState().selectAndActivateAthlete("b");
    s.useAthleteStore.getState().deleteAthlete("b");
    const state = s.useAthleteStore.getState();
    expect(state.selectedAthleteId).toBe("a");
    expect(state.activeAthleteId).toBeNull();
    expect(calls("delete_athlete_photo")).toEqual([{ athleteId: "b" }]);
    expect(calls("delete_athlete_club_logo")).toEqual([{ athleteId: "b" }]);
    expect(calls("set_clip_athletes")).toEqual([{ clipId: "c1", athleteIds: ["a"] }]);
    s.useAthleteStore.getState().deleteAthlete("a");
    s.useAthleteStore.getState().deleteAthlete("c");
    expect(s.useAthleteStore.getState().selectedAthleteId).toBeNull();
  });

  test("select-and-activate remembers the choice", async () => {
    const s = await loaded([record("a")]);
    s.useAthleteStore.getState().selectAndActivateAthlete("a");
    expect(s.useAthleteSelectionPreferenceStore.getState().lastSelectedAthleteId).toBe("a");
  });
});
