import { backendBaseUrl } from "../base/backendBaseUrl";
import { backendFetch } from "../base/backendFetch";
import { appVersion } from "../base/shellServices";
import type { UpdateStatus } from "./updateStatus";
import { compareVersionLabels, formatVersionLabel, isSemverNewer } from "./versionLabel";

export type UpdateManifest = {
  latestVersion: string;
  minimumRequiredVersion: string;
  latestSemver?: string;
};

/** The manifest's fields, or null when the request or its reply is unusable. Never throws. */
export async function fetchUpdateManifest(): Promise<UpdateManifest | null> {
  try {
    const response = await backendFetch(`${backendBaseUrl()}/studio/update-manifest`);
    if (!response.ok) return null;
    const body: unknown = await response.json();
    if (!body || typeof body !== "object" || Array.isArray(body)) return null;
    const record = body as Record<string, unknown>;
    if (typeof record.latestVersion !== "string") return null;
    if (typeof record.minimumRequiredVersion !== "string") return null;
    return {
      latestVersion: record.latestVersion,
      minimumRequiredVersion: record.minimumRequiredVersion,
      ...(typeof record.version === "string" ? { latestSemver: record.version } : {}),
    };
  } catch {
    return null;
  }
}

type PolicyInputs = {
  version: () => Promise<string>;
  manifest: () => Promise<UpdateManifest | null>;
};

/** Whether the running program is current, outdated or too old. Never throws. */
export async function evaluateUpdatePolicy(
  inputs: PolicyInputs = { version: appVersion, manifest: fetchUpdateManifest },
): Promise<UpdateStatus> {
  let version: string;
  try {
    version = await inputs.version();
  } catch {
    return { kind: "unavailable" };
  }
  const label = formatVersionLabel(version);
  const manifest = await inputs.manifest();
  if (!manifest) return { kind: "unavailable" };
  const vsMinimum = compareVersionLabels(label, manifest.minimumRequiredVersion);
  const vsLatest = compareVersionLabels(label, manifest.latestVersion);
  if (vsMinimum === null || vsLatest === null) return { kind: "unavailable" };
  if (vsMinimum < 0) return { kind: "available", version: manifest.latestVersion, required: true };
  if (vsLatest < 0) return { kind: "available", version: manifest.latestVersion, required: false };
  if (manifest.latestSemver && isSemverNewer(manifest.latestSemver, version)) {
    // A release within the running label is named by the part that differs.
    const named = formatVersionLabel(manifest.latestSemver, version);
    return { kind: "available", version: named, required: false };
  }
  return { kind: "upToDate" };
}
