// Every feature's dates, sizes and durations together: only the studio's top knows them all.
import { afterEach, describe, expect, test } from "vitest";
import { formatStorageBytes } from "../libraryData/storageStats";
import { formatWatchTime } from "../share/analytics/shareAnalytics";
import { formatDayLabel, formatRelativeTime, formatShortDuration } from "../base/format";
import { formatDate, setInterfaceLocale } from "../i18n";

const GB = 1024 ** 3;
const now = new Date(2026, 11, 16, 12);
const thursday = new Date(2026, 11, 10, 9).toISOString();

afterEach(async () => {
  await setInterfaceLocale("en");
});

// The interface language decides, whatever the machine's own locale is.
describe("dates, sizes and durations in the interface language", () => {
  test.each([
    ["de", "formatShortDuration(15)", () => formatShortDuration(15), "15 Sek."],
    ["de", "formatShortDuration(0)", () => formatShortDuration(0), "0 Sek."],
    ["de", "formatStorageBytes(62.8 * GB)", () => formatStorageBytes(62.8 * GB), "62,8 GB"],
    ["fr", "formatStorageBytes(62.8 * GB)", () => formatStorageBytes(62.8 * GB), "62,8 Go"],
    ["de", "formatWatchTime(3540)", () => formatWatchTime(3540), "59 Min."],
    ["de", "formatWatchTime(3660)", () => formatWatchTime(3660), "1h 1 Min."],
    ["el", "formatWatchTime(3540)", () => formatWatchTime(3540), "59 λ."],
    [
      "de",
      "formatDate('2027-01-15T12:00:00Z')",
      () => formatDate("2027-01-15T12:00:00Z"),
      "15.1.2027",
    ],
    [
      "ja",
      "formatDate('2027-01-15T12:00:00Z')",
      () => formatDate("2027-01-15T12:00:00Z"),
      "2027/1/15",
    ],
    ["de", "formatDayLabel(thursday, now)", () => formatDayLabel(thursday, now), "10.12.26"],
    [
      "de",
      "formatRelativeTime(new Date(2026, 11, 13, 9).toISOString(), now)",
      () => formatRelativeTime(new Date(2026, 11, 13, 9).toISOString(), now),
      "Sonntag",
    ],
    ["en", "formatWatchTime(3660)", () => formatWatchTime(3660), "1h 1m"],
    ["en", "formatShortDuration(15)", () => formatShortDuration(15), "15 sec"],
  ])("%s: %s", async (locale, _call, format, expected) => {
    await setInterfaceLocale(locale);
    // Which no-break space a language puts before its unit varies with the ICU version.
    expect(format().replace(/\s/g, " ")).toBe(expected);
  });
});
