import { eventually } from "../../testWaits";
import { beforeEach, describe, expect, test, vi } from "vitest";

async function fresh() {
  vi.resetModules();
  const catalogue = await import("./catalogue");
  const { useFullMatchStore } = await import("./fullMatchStore");
  return { ...catalogue, useFullMatchStore };
}

describe("generated matches", () => {
  test("Borussia Dortmund 2024/25 starts as the catalogue says", async () => {
    const { generateMockMatches, dateWithYear } = await fresh();
    const [first, second] = generateMockMatches("de-bl-dortmund", "2024/25");
    expect(first).toMatchObject({
      id: "m-gen-de-bl-dortmund-2024/25-0",
      dateLabel: "Tue, 24 Jul",
      venue: "H",
      opponent: "City United",
      result: "3-0",
    });
    expect(second).toMatchObject({
      dateLabel: "Mon, 17 Jul",
      venue: "H",
      opponent: "Harbor FC",
      result: "1-2",
    });
    expect(dateWithYear(first.dateLabel, "2024/25")).toBe("24 Jul 2024");
  });

  test("the same team and season always give the same five; U17 has none", async () => {
    const { generateMockMatches } = await fresh();
    expect(generateMockMatches("x", "2023/24")).toEqual(generateMockMatches("x", "2023/24"));
    expect(generateMockMatches("x", "2023/24")).toHaveLength(5);
    expect(generateMockMatches("de-nat-u17-squad", "2024/25")).toEqual([]);
  });

  test.each([
    ["Sat, 10 May", "2024/25", "10 May 2025"],
    ["Tue, 24 Jul", "2024/25", "24 Jul 2024"],
    ["Someday", "2024/25", "Someday"],
    ["Sat, 10 Mai", "2024/25", "Sat, 10 Mai"],
  ])("%s in %s shows %s", async (label, season, shown) => {
    const { dateWithYear } = await fresh();
    expect(dateWithYear(label, season)).toBe(shown);
  });

  test("a match's length is fixed by its id", async () => {
    const { matchMinutes } = await fresh();
    expect(matchMinutes("m-bayern-2425-1")).toBeGreaterThanOrEqual(95);
    expect(matchMinutes("m-bayern-2425-1")).toBe(108);
  });

  test("67 teams; 16 fixed matches", async () => {
    const { teams, fixedMatches } = await fresh();
    expect(teams).toHaveLength(67);
    expect(fixedMatches).toHaveLength(16);
  });
});

describe("browser store", () => {
  let s: Awaited<ReturnType<typeof fresh>>;
  beforeEach(async () => {
    s = await fresh();
  });
  const state = () => s.useFullMatchStore.getState();
  // Every load asked for has answered (a load that answers starts the next one at once).
  const settle = () =>
    eventually(() => {
      const { loadingCountries, loadingCompetitions, loadingTeams, loadingMatches } = state();
      expect([loadingCountries, loadingCompetitions, loadingTeams, loadingMatches]).toEqual([
        false,
        false,
        false,
        false,
      ]);
    });

  test("the first opening selects down to the first match; reopening keeps it", async () => {
    state().open();
    await eventually(() => expect(state().selectedMatchId).not.toBeNull());
    expect(state()).toMatchObject({
      selectedCountryId: "ar",
      selectedCompetitionId: "ar-liga-profesional",
      selectedTeamId: "ar-lpf-riverplate",
    });
    expect(state().selectedMatchId).toMatch(/^m-gen-ar-lpf-riverplate-2024\/25-0$/);
    state().close();
    state().open();
    expect(state().selectedTeamId).toBe("ar-lpf-riverplate");
  });

  test("USA fails once, then the retry lists MLS and the A team", async () => {
    state().selectCountry("us");
    await settle();
    expect(state().competitionsError).toBe("Unable to load. Please try again.");
    state().retryCompetitions();
    await settle();
    expect(state().competitions.map((c) => c.name)).toEqual(["MLS", "USA A Team"]);
  });

  test("Bayern 2024/25 lists the fixed matches; 2023/24 generated ones", async () => {
    state().selectCountry("de");
    await settle();
    expect(state().teams).toHaveLength(18);
    state().selectTeam("de-bl-bayern");
    await settle();
    expect(state().matches.map((m) => m.id)[0]).toBe("m-bayern-2425-1");
    expect(state().matches).toHaveLength(8);
    state().selectSeason("2023/24");
    await settle();
    expect(state().matches).toHaveLength(5);
  });

  test("a slow answer for an older choice is dropped", async () => {
    state().selectCountry("de");
    state().selectCountry("fr");
    await settle();
    expect(state().competitions.map((c) => c.countryId)).toEqual(["fr", "fr"]);
  });

  test("Croatia has no competitions; open match closes and hands off", async () => {
    state().selectCountry("hr");
    await settle();
    expect(state().competitions).toEqual([]);
    state().selectCountry("gb");
    await eventually(() => expect(state().selectedMatchId).not.toBeNull());
    state().openMatch();
    expect(state().pendingHandoffMatch?.id).toBe("m-arsenal-2425-1");
    expect(state().isOpen).toBe(false);
  });
});
