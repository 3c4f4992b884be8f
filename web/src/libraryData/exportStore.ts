import { create } from "zustand";
import type { ClipItem } from "./libraryTypes";
import { exportCommands } from "./exportCommands";

type ExportState = {
  status: "idle" | "exporting";
  current: number;
  total: number;
  lastSummary: { succeeded: number; failed: number } | null;
  exportSelected: (clips: ClipItem[]) => Promise<void>;
};

export const useExportStore = create<ExportState>((set, get) => ({
  status: "idle",
  current: 0,
  total: 0,
  lastSummary: null,
  exportSelected: async (clips) => {
    if (get().status === "exporting") return;
    const directory = await exportCommands.chooseDirectory();
    // A second call may have started a batch while this one's dialog was open.
    if (directory === null || get().status === "exporting") return;
    set({ status: "exporting", current: 0, total: clips.length, lastSummary: null });
    const result = await exportCommands.exportToDirectory(clips, directory, (current, total) =>
      set({ current, total }),
    );
    set({
      status: "idle",
      lastSummary: { succeeded: result.succeededCount, failed: result.failedCount },
    });
  },
}));
