import { currentDictionary } from "../i18n";
import { invoke } from "../base/bridge";
import { openDialog, saveDialog } from "../base/shellServices";
import type { ClipItem } from "./libraryTypes";

export type BatchExportResult = {
  succeededCount: number;
  failedCount: number;
  failedClipNames: string[];
};

type ExportableClip = Pick<ClipItem, "name" | "filePath">;

export function exportFileName(clipName: string): string {
  const cleaned = clipName
    .replace(/[/\\:*?"<>|]/g, "")
    .replace(/\s+/g, " ")
    .trim();
  return `${cleaned || currentDictionary().library.clipDefaultNamePrefix}.mp4`;
}

export const exportCommands = {
  exportFileName,

  chooseDestination: (clip: ExportableClip): Promise<string | null> =>
    saveDialog({
      defaultPath: exportFileName(clip.name),
      filters: [{ name: "Video", extensions: ["mp4"] }],
    }),

  exportClip: (clip: ExportableClip, destinationPath: string): Promise<void> => {
    if (!clip.filePath) return Promise.reject(new Error("This clip has no saved video yet."));
    return invoke<void>("export_clip", { sourcePath: clip.filePath, destinationPath });
  },

  chooseDirectory: async (): Promise<string | null> => {
    const chosen: unknown = await openDialog({ directory: true });
    return typeof chosen === "string" ? chosen : null;
  },

  resolveExportDestination: (directory: string, fileName: string): Promise<string> =>
    invoke<string>("resolve_export_destination", { directory, fileName }),

  exportToDirectory: async (
    clips: ExportableClip[],
    directory: string,
    progress: (current: number, total: number) => void,
  ): Promise<BatchExportResult> => {
    const failedClipNames: string[] = [];
    // One after another: each name is resolved just before its copy, so earlier copies
    // of the batch count as taken.
    for (const [index, clip] of clips.entries()) {
      progress(index + 1, clips.length);
      try {
        const destination = await exportCommands.resolveExportDestination(
          directory,
          exportFileName(clip.name),
        );
        await exportCommands.exportClip(clip, destination);
      } catch (error) {
        failedClipNames.push(clip.name);
        console.error(`[Quorvane export] failed to export clip "${clip.name}":`, error);
      }
    }
    return {
      succeededCount: clips.length - failedClipNames.length,
      failedCount: failedClipNames.length,
      failedClipNames,
    };
  },
};
