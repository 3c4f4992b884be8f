import { describe, expect, test } from "vitest";
import { en } from "../i18n/locales/en";
import {
  classifyPosition,
  clubGroupLabel,
  clubSuggestions,
  groupAthletesByClub,
  groupAthletesByPosition,
  groupAthletesForPicker,
  isValidShirtNumber,
  positionGroupOf,
  positionSuggestions,
  sortAthletesByPosition,
  sportFieldRules,
  type AthleteItem,
} from "./athleteModel";

function athlete(id: string, extra: Partial<AthleteItem> = {}): AthleteItem {
  return {
    id,
    firstName: id,
    lastName: "",
    position: "",
    shirtNumber: "",
    createdAt: "2025-01-01T00:00:00.000Z",
    updatedAt: "2025-01-01T00:00:00.000Z",
    favorite: false,
    sport: "football",
    affiliationType: "club",
    ...extra,
  };
}

describe("position classes", () => {
  test.each([
    ["GK", "goalkeeper"],
    ["Right Back", "defender"],
    ["Wing Back", "defender"],
    ["CAM", "midfielder"],
    ["Defensive Midfielder", "midfielder"],
    ["Left Winger", "winger"],
    ["Centre-Forward", "striker"],
    ["box-to-box", "midfielder"],
    ["Inside Left", "unclassified"],
    ["Torwart", "unclassified"],
    ["  ", "unclassified"],
    ["backfield", "unclassified"],
  ])("%s is %s", (position, expected) => {
    expect(classifyPosition(position)).toBe(expected);
  });

  test("wingers and strikers are forwards", () => {
    expect(["Left Winger", "ST", "GK"].map(positionGroupOf)).toEqual([
      "forward",
      "forward",
      "goalkeeper",
    ]);
  });
});

describe("sport field rules", () => {
  test.each([
    ["football", true, true, true, true],
    ["cricket", true, true, true, false],
    ["tennis", false, false, false, false],
    ["other", true, false, true, false],
    ["curling", true, false, true, false],
  ])("%s", (sport, posVisible, posRequired, numVisible, numRequired) => {
    expect(sportFieldRules(sport)).toEqual({
      positionVisible: posVisible,
      positionRequired: posRequired,
      shirtNumberVisible: numVisible,
      shirtNumberRequired: numRequired,
    });
  });
});

describe("shirt numbers", () => {
  test.each([
    ["07", true],
    [" 7 ", true],
    ["7.0", true],
    ["+7", true],
    ["1e1", true],
    ["0x0A", true],
    ["0b11", true],
    ["99", true],
    ["7a", false],
    ["7.5", false],
    ["0", false],
    ["100", false],
    ["", false],
    ["-7", false],
    ["0x", false],
  ])("%j valid: %s", (text, valid) => {
    expect(isValidShirtNumber(text)).toBe(valid);
  });
});

describe("grouping and sorting", () => {
  test("position order, then name", () => {
    const sorted = sortAthletesByPosition([
      athlete("Zed", { position: "Striker" }),
      athlete("Bob", { position: "GK" }),
      athlete("Amy", { position: "Striker" }),
      athlete("Cat", { position: "" }),
    ]);
    expect(sorted.map((a) => a.id)).toEqual(["Bob", "Amy", "Zed", "Cat"]);
  });

  test("clubs merge by type and lower-case name; larger first; named before none", () => {
    const groups = groupAthletesByClub([
      athlete("a", { clubName: "Lions" }),
      athlete("b", { clubName: "lions", affiliationType: "sponsor" }),
      athlete("c", { clubName: "lions " }),
      athlete("d"),
      athlete("e", { clubName: "Bears" }),
    ]);
    expect(groups.map((g) => [g.name, g.affiliationType, g.athletes.map((a) => a.id)])).toEqual([
      ["Lions", "club", ["a", "c"]],
      ["Bears", "club", ["e"]],
      ["lions", "sponsor", ["b"]],
      [null, null, ["d"]],
    ]);
    expect(groups.map((g) => clubGroupLabel(g, en))).toEqual([
      "Lions",
      "Bears",
      "Sponsor — lions",
      "Other",
    ]);
  });

  test("picker: favourites apart, clubs per sport in sport order", () => {
    const { favorites, clubs } = groupAthletesForPicker([
      athlete("t", { sport: "tennis", clubName: "X" }),
      athlete("f", { clubName: "X" }),
      athlete("s", { favorite: true }),
    ]);
    expect(favorites.map((a) => a.id)).toEqual(["s"]);
    expect(clubs.map((g) => g.athletes[0].id)).toEqual(["f", "t"]);
    expect(groupAthletesForPicker([])).toEqual({ favorites: [], clubs: [] });
  });

  test("position groups put favourites first", () => {
    const groups = groupAthletesByPosition([
      athlete("b", { position: "LW" }),
      athlete("a", { position: "ST" }),
      athlete("c", { position: "GK" }),
      athlete("z", { position: "CF", favorite: true }),
    ]);
    expect(groups.map((g) => [g.group, g.athletes.map((a) => a.id)])).toEqual([
      ["goalkeeper", ["c"]],
      ["forward", ["z", "a", "b"]],
    ]);
  });

  test("club suggestions count, take the first logo found, and keep to one type", () => {
    const suggestions = clubSuggestions(
      [
        athlete("a", { clubName: "Bears" }),
        athlete("b", { clubName: "Lions" }),
        athlete("c", { clubName: "lions", clubLogoPath: "/l.png", clubLogoUrl: "u" }),
        athlete("d", { clubName: "Lions", affiliationType: "agency" }),
      ],
      "club",
    );
    expect(suggestions).toEqual([
      { clubName: "Lions", clubLogoPath: "/l.png", clubLogoUrl: "u" },
      { clubName: "Bears", clubLogoPath: undefined, clubLogoUrl: undefined },
    ]);
  });

  test("position suggestions by frequency, first spelling kept", () => {
    expect(
      positionSuggestions([
        athlete("a", { position: "GK" }),
        athlete("b", { position: "striker" }),
        athlete("c", { position: "Striker " }),
        athlete("d", { position: " " }),
      ]),
    ).toEqual(["striker", "GK"]);
  });
});
