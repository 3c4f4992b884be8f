import { create } from "zustand";

export type UpdateStatus =
  | { kind: "unavailable" }
  | { kind: "checking" }
  | { kind: "upToDate" }
  | { kind: "available"; version: string; required: boolean }
  | { kind: "installing"; version: string; downloadedBytes: number; totalBytes: number | null }
  | { kind: "restarting"; version: string }
  | { kind: "failed"; message?: string };

type AppUpdateState = {
  status: UpdateStatus;
  check: () => Promise<void>;
  installUpdate: () => Promise<void>;
};

// The update check against the backend's manifest and the shell's updater come with the
// update prompts; until then no check is possible, so no update is ever reported.
export const useAppUpdateStore = create<AppUpdateState>((set) => ({
  status: { kind: "unavailable" },
  check: async () => set({ status: { kind: "unavailable" } }),
  installUpdate: async () => {},
}));

export const isUpdateAvailable = (status: UpdateStatus) => status.kind === "available";
export const isUpdateRequired = (status: UpdateStatus) =>
  status.kind === "available" && status.required;
