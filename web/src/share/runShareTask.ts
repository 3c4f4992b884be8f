import { useAthleteStore } from "../libraryData/athleteStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import { NoClipsInSelectionError, prepareShare } from "./prepareShare";
import { ShareApiError, type ShareMode, type ShareRecipient } from "./shareApi";
import { useShareTaskStore, type ShareTaskFailure } from "./shareTaskStore";
import { countSelectionClips } from "./shareTree";

export type ShareTaskInput = {
  id: string;
  title: string;
  folderIds: string[];
  mode: ShareMode;
  recipients?: ShareRecipient[];
  backgrounded: boolean;
};

const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

export function shareSummaryLabel(folderCount: number, videoCount: number): string {
  return `${plural(folderCount, "folder", "folders")} and ${plural(videoCount, "video", "videos")}`;
}

export function shareTaskFailure(error: unknown): ShareTaskFailure {
  if (error instanceof NoClipsInSelectionError)
    return { errorCode: "no_clips_in_selection", noClips: true, signInRequired: false };
  if (error instanceof ShareApiError)
    return { errorCode: error.code, noClips: false, signInRequired: false };
  const text = error instanceof Error ? error.message : String(error ?? "");
  if (text === "no_backend_session_token")
    return { errorCode: text, noClips: false, signInRequired: true };
  return { errorCode: text || "unknown_error", noClips: false, signInRequired: false };
}

/** Runs one share to its end; the outcome lands in the share task store. */
export async function runShareTask(input: ShareTaskInput): Promise<void> {
  const { folders, clips } = useLibraryStore.getState();
  const athletes = useAthleteStore.getState().athletes;
  const summaryLabel =
    input.mode === "direct"
      ? plural(input.recipients?.length ?? 0, "recipient", "recipients")
      : shareSummaryLabel(
          input.folderIds.length,
          countSelectionClips(folders, clips, input.folderIds),
        );
  const store = useShareTaskStore.getState();
  store.startTask({
    id: input.id,
    title: input.title,
    mode: input.mode,
    folderIds: input.folderIds,
    recipients: input.recipients,
    summaryLabel,
    stage: "creating",
    uploaded: 0,
    total: 0,
    status: "working",
    backgrounded: input.backgrounded,
    startedAtMs: Date.now(),
  });
  try {
    const result = await prepareShare(
      input.title,
      input.folderIds,
      folders,
      clips,
      { mode: input.mode, recipients: input.recipients },
      (progress) => useShareTaskStore.getState().updateProgress(input.id, progress),
      input.id,
      athletes,
    );
    useShareTaskStore.getState().completeTask(input.id, result);
  } catch (error) {
    console.error("[SecureShare] background prep failed:", error);
    useShareTaskStore.getState().failTask(input.id, shareTaskFailure(error));
  }
}
