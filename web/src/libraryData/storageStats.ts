import { create } from "zustand";
import { formatUnit } from "../i18n";
import { invoke } from "../base/bridge";

export type LocalStorageStats = { usedBytes: number; freeBytes: number | null };

export const storageCommands = {
  getLocalStorageStats: () => invoke<LocalStorageStats>("get_local_storage_stats"),
};

type StorageStatsState = {
  stats: LocalStorageStats | null;
  loading: boolean;
  hasFetchedOnce: boolean;
  refresh: () => Promise<void>;
};

export const useStorageStatsStore = create<StorageStatsState>((set) => ({
  stats: null,
  loading: false,
  hasFetchedOnce: false,
  refresh: async () => {
    set({ loading: true });
    try {
      const stats = await storageCommands.getLocalStorageStats();
      set({ stats, loading: false, hasFetchedOnce: true });
    } catch {
      // The figures shown before stay; the statistics never show an error.
      set({ loading: false, hasFetchedOnce: true });
    }
  },
}));

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;
const TB = GB * 1024;

// Rounded half up to one decimal before formatting, so 1.25 GB reads "1.3 GB".
const oneDecimal = (value: number) => Math.floor(value * 10 + 0.5) / 10;

export function formatStorageBytes(bytes: number): string {
  if (!(bytes > 0)) return formatUnit(0, "megabyte");
  if (bytes < MB) return formatUnit(Math.max(1, Math.round(bytes / KB)), "kilobyte");
  if (bytes < GB) return formatUnit(Math.round(bytes / MB), "megabyte");
  if (bytes < TB) return formatUnit(oneDecimal(bytes / GB), "gigabyte", { fractionDigits: 1 });
  return formatUnit(oneDecimal(bytes / TB), "terabyte", { fractionDigits: 1 });
}

/** The filled share of the storage bar, or null when no bar is drawn. */
export function storageFillRatio(stats: LocalStorageStats): number | null {
  if (stats.freeBytes === null) return null;
  const total = stats.usedBytes + stats.freeBytes;
  return total > 0 ? Math.min(1, stats.usedBytes / total) : null;
}
