// Where the program stands with updates: what the policy found, then the install run.
export type UpdateStatus =
  | { kind: "unavailable" }
  | { kind: "checking" }
  | { kind: "upToDate" }
  | { kind: "available"; version: string; required: boolean }
  | { kind: "installing"; version: string; downloadedBytes: number; totalBytes: number | null }
  | { kind: "restarting"; version: string }
  | { kind: "failed"; message?: string };

/** The label of the update on offer or on its way, which the running version is named beside. */
export function availableVersion(status: UpdateStatus): string | undefined {
  return status.kind === "available" || status.kind === "installing" || status.kind === "restarting"
    ? status.version || undefined
    : undefined;
}
