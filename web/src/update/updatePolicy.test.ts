import { describe, expect, it } from "vitest";
import { evaluateUpdatePolicy, type UpdateManifest } from "./updatePolicy";
import {
  compareVersionLabels,
  formatVersionLabel,
  isSemverNewer,
  parseVersionLabel,
} from "./versionLabel";

describe("version texts", () => {
  it.each([
    ["2.3.1", "V2.3"],
    ["2", "V2.0"],
    ["10.0.4", "V10.0"],
  ])("formats %s as %s", (version, label) => expect(formatVersionLabel(version)).toBe(label));

  it.each([
    ["2.3.1", "V2.3.4", "V2.3.1"],
    ["2.3.4", "2.3.1", "V2.3.4"],
    ["2.3.1", "V2.4", "V2.3"],
    ["2.3.1", "V2.3", "V2.3.1"],
    ["2.3.1", "2.3.1", "V2.3"],
    ["3.0.0", "2.9.9", "V3.0"],
  ])("names %s beside %s as %s", (version, beside, label) =>
    expect(formatVersionLabel(version, beside)).toBe(label),
  );

  it.each([
    [" v2.3 ", [2, 3]],
    ["V10.12", [10, 12]],
    ["2.3", null],
    ["V2", null],
    ["V2.3.1", null],
    ["V2.x", null],
  ])("parses the label %j", (label, parsed) => expect(parseVersionLabel(label)).toEqual(parsed));

  it.each([
    ["V2.3", "V2.4", -1],
    ["V2.10", "V2.9", 1],
    ["V3.0", "V2.99", 1],
    ["v2.3", "V2.3", 0],
    ["2.3", "V2.3", null],
  ])("compares %s with %s", (a, b, order) => expect(compareVersionLabels(a, b)).toBe(order));

  it.each([
    ["2.3.2", "2.3.1", true],
    ["2.10.0", "2.9.9", true],
    ["2.3.1", "2.3.1", false],
    ["2.3", "2.3.1", false],
    ["2.3.1.1", "2.3.1", false],
    ["2.3.a", "2.3.1", false],
  ])("%s newer than %s: %s", (a, b, newer) => expect(isSemverNewer(a, b)).toBe(newer));
});

describe("update policy", () => {
  const run = (manifest: UpdateManifest | null, version = "2.3.1") =>
    evaluateUpdatePolicy({ version: async () => version, manifest: async () => manifest });

  it.each<[string, UpdateManifest | null, unknown]>([
    [
      "patch release within the label",
      { latestVersion: "V2.3", minimumRequiredVersion: "V2.0", latestSemver: "2.3.2" },
      { kind: "available", version: "V2.3.2", required: false },
    ],
    [
      "below the minimum",
      { latestVersion: "V2.4", minimumRequiredVersion: "V2.4" },
      { kind: "available", version: "V2.4", required: true },
    ],
    [
      "newer label",
      { latestVersion: "V2.5", minimumRequiredVersion: "V2.0" },
      { kind: "available", version: "V2.5", required: false },
    ],
    [
      "current, lower-case label",
      { latestVersion: "v2.3", minimumRequiredVersion: "V2.0" },
      { kind: "upToDate" },
    ],
    [
      "two-part manifest version ignored",
      { latestVersion: "V2.3", minimumRequiredVersion: "V2.0", latestSemver: "2.3" },
      { kind: "upToDate" },
    ],
    [
      "label without V",
      { latestVersion: "2.4", minimumRequiredVersion: "V2.0" },
      { kind: "unavailable" },
    ],
    ["no manifest", null, { kind: "unavailable" }],
  ])("%s", async (_name, manifest, status) => expect(await run(manifest)).toEqual(status));

  it("is unavailable when the version cannot be read", async () => {
    const status = await evaluateUpdatePolicy({
      version: () => Promise.reject("no shell"),
      manifest: async () => ({ latestVersion: "V9.0", minimumRequiredVersion: "V9.0" }),
    });
    expect(status).toEqual({ kind: "unavailable" });
  });
});
