import { create } from "zustand";
import { invoke } from "../../base/bridge";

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

function oneDecimal(value: number): string {
  const tenths = Math.floor(value * 10 + 0.5) / 10;
  return Number.isInteger(tenths) ? String(tenths) : tenths.toFixed(1);
}

export function formatStorageBytes(bytes: number): string {
  if (!(bytes > 0)) return "0 MB";
  if (bytes < MB) return `${Math.max(1, Math.round(bytes / KB))} KB`;
  if (bytes < GB) return `${Math.round(bytes / MB)} MB`;
  if (bytes < TB) return `${oneDecimal(bytes / GB)} GB`;
  return `${oneDecimal(bytes / TB)} TB`;
}

/** The filled share of the storage bar, or null when no bar is drawn. */
export function storageFillRatio(stats: LocalStorageStats): number | null {
  if (stats.freeBytes === null) return null;
  const total = stats.usedBytes + stats.freeBytes;
  return total > 0 ? Math.min(1, stats.usedBytes / total) : null;
}
