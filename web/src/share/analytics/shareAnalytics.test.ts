import { describe, expect, it } from "vitest";
import { en } from "../../i18n/locales/en";
import {
  clipActivityStats,
  formatWatchTime,
  manifestClips,
  personActivityStats,
  shareDaysLeft,
  shareStatus,
  sortClips,
  type ClipActivity,
} from "./shareAnalytics";

const now = new Date("2026-05-10T12:00:00.000Z");
const inHours = (h: number) => new Date(now.getTime() + h * 3_600_000).toISOString();
const entry = (extra: Partial<ClipActivity> = {}): ClipActivity => ({
  durationSec: 10,
  uniqueCoveredSec: 5,
  totalWatchTimeSec: 20,
  playCount: 1,
  downloaded: false,
  ...extra,
});

describe("share status and days left", () => {
  it.each([
    [
      "never published, even with an expiry",
      { publishedAt: null, revokedAt: null, expiresAt: inHours(5) },
      "draft",
    ],
    [
      "expiry equal to now",
      { publishedAt: inHours(-5), revokedAt: null, expiresAt: inHours(0) },
      "expired",
    ],
    ["revoked", { publishedAt: inHours(-5), revokedAt: inHours(-1), expiresAt: null }, "expired"],
    [
      "published, no expiry",
      { publishedAt: inHours(-5), revokedAt: null, expiresAt: null },
      "active",
    ],
  ] as const)("%s", (_name, share, status) => {
    expect(shareStatus(share, now)).toBe(status);
  });

  it.each([
    [null, null],
    [inHours(0), null],
    [inHours(5), "<1 day left"],
    [inHours(36), "1 day left"],
    [inHours(24 * 7 + 1), "7 days left"],
  ])("%s gives %s", (expiresAt, text) => {
    expect(shareDaysLeft(expiresAt, en.teamDashboard, now)).toBe(text);
  });
});

describe("watch time", () => {
  it.each([
    [0, "0 min"],
    [3540, "59 min"],
    [3599, "1h"],
    [3660, "1h 1m"],
    [7200, "2h"],
  ])("%d s reads %s", (seconds, text) => {
    expect(formatWatchTime(seconds)).toBe(text);
  });
});

describe("activity figures", () => {
  it("counts a clip over the people who saw it; a zero length is left out of completion", () => {
    const people: Array<{ clips: Record<string, ClipActivity> }> = [
      { clips: { c1: entry({ playCount: 3, downloaded: true }) } },
      { clips: { c1: entry({ uniqueCoveredSec: 15 }) } },
      { clips: { c1: entry({ durationSec: 0 }), c2: entry() } },
      { clips: {} },
    ];
    expect(clipActivityStats("c1", people)).toEqual({
      viewerCount: 3,
      totalWatchTimeSec: 60,
      repeatViewCount: 1,
      downloadCount: 1,
      // 50 % and a covered time above the length counted as 100 %.
      averageCompletionPct: 75,
    });
  });

  it("shows no completion for a person whose every entry has a zero length", () => {
    expect(
      personActivityStats({ a: entry({ durationSec: 0 }), b: entry({ durationSec: 0 }) }),
    ).toEqual({
      clipsWatchedCount: 2,
      totalWatchTimeSec: 40,
      repeatViewCount: 0,
      downloadCount: 0,
      averageCompletionPct: null,
    });
  });

  it("lists each manifest clip once in tree order", () => {
    const clip = (id: string) => ({ id, name: id, durationSec: 1, athleteIds: [] });
    expect(
      manifestClips([
        { clips: [clip("a")], folders: [{ clips: [clip("b"), clip("a")], folders: [] }] },
        { clips: [clip("c")], folders: [] },
      ]).map((c) => c.id),
    ).toEqual(["a", "b", "c"]);
  });

  it.each([
    ["lowest", ["half", "full", "none"]],
    ["highest", ["full", "half", "none"]],
    ["most-watched", ["full", "half", "none"]],
  ] as const)("sorts by %s, clips without views by completion last", (sort, order) => {
    const rows = [
      {
        id: "none",
        stats: {
          totalWatchTimeSec: 0,
          repeatViewCount: 0,
          downloadCount: 0,
          averageCompletionPct: null,
        },
      },
      {
        id: "half",
        stats: {
          totalWatchTimeSec: 5,
          repeatViewCount: 0,
          downloadCount: 0,
          averageCompletionPct: 50,
        },
      },
      {
        id: "full",
        stats: {
          totalWatchTimeSec: 9,
          repeatViewCount: 0,
          downloadCount: 0,
          averageCompletionPct: 100,
        },
      },
    ];
    expect(sortClips(rows, sort).map((r) => r.id)).toEqual(order);
  });
});
