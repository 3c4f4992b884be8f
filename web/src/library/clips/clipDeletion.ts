import { closeClipPreview } from "../../player/openFlow";
import { useVideoSessionStore } from "../../session/videoSessionStore";
import { clipCommands } from "../../libraryData/clipCommands";
import { useStorageStatsStore } from "../../libraryData/storageStats";
import { useLibraryStore } from "../../libraryData/libraryStore";
import type { ClipItem, LibraryLocation } from "../../libraryData/libraryTypes";
import { isClipAtLocation } from "../../libraryData/clipRules";

function leavePreviewOf(clips: ClipItem[]): void {
  const { video } = useVideoSessionStore.getState();
  if (video.mode !== "clip_preview") return;
  if (clips.some((c) => c.filePath !== undefined && c.filePath === video.sourcePath)) {
    void closeClipPreview();
  }
}

/** Deletes one clip on disk, then from the store; a failure rejects and changes nothing. */
export async function deleteLibraryClip(clipId: string): Promise<void> {
  await clipCommands.deleteClip(clipId);
  const clip = useLibraryStore.getState().clips.find((c) => c.id === clipId);
  useLibraryStore.getState().removeClip(clipId);
  void useStorageStatsStore.getState().refresh();
  if (clip) leavePreviewOf([clip]);
}

/**
 * Deletes clips together. The store follows the disk: the clips whose deletion succeeded
 * leave the list even when others failed, and the promise then rejects with the first
 * failure, so the list never shows a clip that is gone nor hides one that is still there.
 */
export async function deleteLibraryClips(clips: ClipItem[]): Promise<void> {
  if (clips.length === 0) return;
  const outcomes = await Promise.allSettled(clips.map((c) => clipCommands.deleteClip(c.id)));
  const deleted = clips.filter((_, i) => outcomes[i].status === "fulfilled");
  const store = useLibraryStore.getState();
  for (const clip of deleted) store.removeClip(clip.id);
  void useStorageStatsStore.getState().refresh();
  leavePreviewOf(deleted);
  const failure = outcomes.find((o): o is PromiseRejectedResult => o.status === "rejected");
  if (failure) throw failure.reason;
}

export function deleteClipsAtLocation(location: LibraryLocation): Promise<void> {
  return deleteLibraryClips(
    useLibraryStore.getState().clips.filter((c) => isClipAtLocation(c, location)),
  );
}
