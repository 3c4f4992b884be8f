import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInterfaceLocale } from "../i18n";
import { athleteFullName, formatDayLabel, formatRelativeTime, formatShortDuration } from "./format";

describe("athleteFullName", () => {
  it.each([
    [{ firstName: "Ana", lastName: "Kos" }, "Ana Kos"],
    [{ firstName: "Ana", lastName: "" }, "Ana"],
    [{ firstName: "", lastName: "Kos" }, "Kos"],
    [{ firstName: " Ana ", lastName: " Kos " }, "Ana   Kos"],
  ])("%o gives %s", (athlete, expected) => {
    expect(athleteFullName(athlete)).toBe(expected);
  });
});

describe("formatShortDuration", () => {
  it.each([
    [0, "0 sec"],
    [59.4, "59 sec"],
    [59.6, "60 sec"],
    [60, "1:00"],
    [75, "1:15"],
    [119.7, "2:00"],
    [605.2, "10:05"],
  ])("%s s gives %s", (seconds, expected) => {
    expect(formatShortDuration(seconds)).toBe(expected);
  });
});

// Local times, so the calendar-day rules do not depend on the machine's zone.
const at = (y: number, m: number, d: number, h = 12, min = 0, s = 0) =>
  new Date(y, m - 1, d, h, min, s);
const iso = (date: Date) => date.toISOString();
const now = at(2025, 3, 14, 15, 0);

describe("formatDayLabel", () => {
  beforeEach(() => vi.useFakeTimers({ now, toFake: ["Date"] }));
  afterEach(() => vi.useRealTimers());

  it.each([
    ["earlier today", at(2025, 3, 14, 0, 1), "Today"],
    ["yesterday late", at(2025, 3, 13, 23, 59), "Yesterday"],
    [
      "two days back",
      at(2025, 3, 12),
      at(2025, 3, 12).toLocaleDateString(undefined, {
        day: "2-digit",
        month: "2-digit",
        year: "2-digit",
      }),
    ],
  ])("%s", (_name, time, expected) => {
    expect(formatDayLabel(iso(time))).toBe(expected);
  });
});

describe("formatRelativeTime", () => {
  it.each([
    ["20 seconds ago", at(2025, 3, 14, 14, 59, 40), "1 min ago"],
    ["later the same day", at(2025, 3, 14, 16, 0), "1 min ago"],
    ["12 minutes ago", at(2025, 3, 14, 14, 48), "12 min ago"],
    ["59.7 minutes ago", new Date(now.getTime() - 59.7 * 60_000), "60 min ago"],
    ["3 hours ago", at(2025, 3, 14, 12, 0), "3h ago"],
    ["3.9 hours ago", new Date(now.getTime() - 3.9 * 3_600_000), "3h ago"],
    ["yesterday", at(2025, 3, 13, 20, 0), "Yesterday"],
    [
      "three days back",
      at(2025, 3, 11),
      at(2025, 3, 11).toLocaleDateString(undefined, { weekday: "long" }),
    ],
    [
      "six days back",
      at(2025, 3, 8),
      at(2025, 3, 8).toLocaleDateString(undefined, { weekday: "long" }),
    ],
    ["seven days back", at(2025, 3, 7), "03/07/25"],
    ["a later day", at(2025, 3, 16), "03/16/25"],
  ])("%s", (_name, time, expected) => {
    expect(formatRelativeTime(iso(time), now)).toBe(expected);
  });

  describe.each([
    ["en", "03/02/25"],
    ["de", "02.03.25"],
    ["ja", "25/03/02"],
  ])("in %s", (locale, written) => {
    beforeEach(() => setInterfaceLocale(locale));
    afterEach(() => setInterfaceLocale("en"));

    it("writes a clip's day as its group header does", () => {
      const made = iso(at(2025, 3, 2));
      expect(formatRelativeTime(made, now)).toBe(written);
      expect(formatDayLabel(made, now)).toBe(written);
    });
  });
});
