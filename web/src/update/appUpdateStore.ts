import { create } from "zustand";
import { persist } from "zustand/middleware";
import { logDiagnostic } from "../base/logDiagnostic";
import { restartApp } from "../base/shellServices";
import { checkShellUpdate, downloadAndInstall, type ShellUpdate } from "./shellUpdater";
import { evaluateUpdatePolicy } from "./updatePolicy";
import type { UpdateStatus } from "./updateStatus";

type AppUpdateState = {
  status: UpdateStatus;
  popupDismissedThisSession: boolean;
  check: () => Promise<void>;
  installUpdate: () => Promise<void>;
  dismissPopupForSession: () => void;
};

type PendingUpdateConfirmation = {
  pendingVersion: string | null;
  setPendingVersion: (version: string) => void;
  consume: () => string | null;
};

/**
 * The version an installed update should start as, kept across the restart. It holds the
 * full version the shell installed, not the "V2.3" label, so a patch update that did not
 * apply is not announced as done.
 */
export const usePendingUpdateConfirmationStore = create<PendingUpdateConfirmation>()(
  persist(
    (set, get) => ({
      pendingVersion: null,
      setPendingVersion: (version) => set({ pendingVersion: version }),
      consume: () => {
        const pending = get().pendingVersion;
        if (pending !== null) set({ pendingVersion: null });
        return pending;
      },
    }),
    {
      name: "quorvane-pending-update-confirmation",
      partialize: (state) => ({ pendingVersion: state.pendingVersion }),
    },
  ),
);

function errorData(error: unknown) {
  return error instanceof Error
    ? { message: error.message, name: error.name }
    : { message: String(error), name: "Error" };
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export const useAppUpdateStore = create<AppUpdateState>((set, get) => ({
  status: { kind: "unavailable" },
  popupDismissedThisSession: false,

  check: async () => {
    set({ status: { kind: "checking" } });
    try {
      set({ status: await evaluateUpdatePolicy() });
    } catch (error) {
      logDiagnostic("[appUpdate] check() failed", errorData(error));
      set({ status: { kind: "failed" } });
    }
  },

  installUpdate: async () => {
    const current = get().status;
    if (current.kind === "installing" || current.kind === "restarting") return;
    const version = current.kind === "available" ? current.version : "";
    let downloaded = 0;
    let total: number | null = null;
    const progress = () => {
      if (get().status.kind !== "installing") return;
      set({
        status: { kind: "installing", version, downloadedBytes: downloaded, totalBytes: total },
      });
    };
    set({ status: { kind: "installing", version, downloadedBytes: 0, totalBytes: null } });
    try {
      const update: ShellUpdate | null = await checkShellUpdate();
      if (!update) {
        logDiagnostic(
          "[appUpdate] the shell's updater found no update although the policy reported one",
        );
        set({ status: { kind: "failed" } });
        return;
      }
      await downloadAndInstall((event) => {
        if (event.event === "Started") total = event.data.contentLength ?? null;
        if (event.event === "Progress") downloaded += event.data.chunkLength;
        progress();
      });
      usePendingUpdateConfirmationStore.getState().setPendingVersion(update.version);
      set({ status: { kind: "restarting", version } });
      await restartApp();
    } catch (error) {
      logDiagnostic("[appUpdate] installUpdate() failed", errorData(error));
      set({ status: { kind: "failed", message: errorMessage(error) } });
    }
  },

  dismissPopupForSession: () => set({ popupDismissedThisSession: true }),
}));

export const isUpdateAvailable = (status: UpdateStatus) => status.kind === "available";
export const isUpdateRequired = (status: UpdateStatus) =>
  status.kind === "available" && status.required;

/** round(100 × downloaded / total), or null without a known, non-zero total. */
export function downloadPercent(status: UpdateStatus): number | null {
  if (status.kind !== "installing" || !status.totalBytes) return null;
  return Math.round((100 * status.downloadedBytes) / status.totalBytes);
}
