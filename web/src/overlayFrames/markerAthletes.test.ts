import { beforeEach, describe, expect, test } from "vitest";
import { type AthleteItem, useAthleteStore } from "../libraryData/athleteStore";
import { frameMarkerAthlete, screenMarkerAthlete } from "./markerAthletes";

const athlete = (sport: string | undefined): AthleteItem =>
  ({
    id: "a",
    firstName: "Ana",
    lastName: "Lima",
    position: "",
    shirtNumber: "8",
    createdAt: "",
    updatedAt: "",
    favorite: false,
    sport,
    affiliationType: "club",
  }) as AthleteItem;

describe("a marker's athlete", () => {
  beforeEach(() => useAthleteStore.setState({ athletes: [] }));
  test.each([
    ["football", true],
    [undefined, true],
    ["cricket", true],
    ["tennis", false],
    ["golf", false],
  ])("of %s shows the shirt number: %s", (sport, shown) => {
    useAthleteStore.setState({ athletes: [athlete(sport)] });
    expect(screenMarkerAthlete("a")?.showNumber).toBe(shown);
    expect(frameMarkerAthlete(new Map())("a")?.showNumber).toBe(shown);
  });
});
