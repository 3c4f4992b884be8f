// What happens to a finished take: the sync answer, the attach to a saved clip (at once,
// or after the clip save for takes on the source video), the retry and narration removal.
import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { currentDictionary } from "../i18n";
import {
  clipCommands,
  type AttachedVoiceResult,
  type NarrationResult,
  type SyncMode,
} from "../libraryData/clipCommands";
import { useLibraryStore } from "../libraryData/libraryStore";
import type { ClipItem } from "../libraryData/libraryTypes";
import { useAppErrorStore } from "../player/appErrorStore";
import { usePauseSelectionStore } from "../session/pauseSelectionStore";
import { reloadClipOnScreen } from "../player/clipReload";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { forgetVoicePeaks } from "./voicePeaks";
import { useVoiceStore, type FailedVoiceAttach, type VoicePhase } from "../session/voiceStore";

const BASE64_SLICE_BYTES = 32_768;

const voice = () => useVoiceStore.getState();

/** The blob's bytes as padded standard Base64. */
export async function blobToBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += BASE64_SLICE_BYTES) {
    binary += String.fromCharCode(...bytes.subarray(i, i + BASE64_SLICE_BYTES));
  }
  return btoa(binary);
}

export function voiceErrorText(error: unknown): string {
  if (typeof error === "string" && error.trim() !== "") return error;
  return currentDictionary().workspace.voiceSaveFailedError;
}

export async function attachVoiceTake(
  clipId: string,
  pauseStartSec: number,
  pauseLengthSec: number,
  take: { blob: Blob; syncMode: SyncMode },
): Promise<AttachedVoiceResult> {
  return clipCommands.attachVoiceToDrawingEvent({
    clipId,
    eventTimestampSec: pauseStartSec,
    eventDurationSec: pauseLengthSec,
    voiceAudioBase64: await blobToBase64(take.blob),
    syncMode: take.syncMode,
  });
}

export async function attachNarration(
  clipId: string,
  startSec: number,
  narrationId: string | null,
  take: { blob: Blob },
): Promise<NarrationResult> {
  return clipCommands.attachStandaloneNarration({
    clipId,
    narrationId,
    startSec,
    voiceAudioBase64: await blobToBase64(take.blob),
  });
}

function attachedVoiceFields(result: AttachedVoiceResult): Partial<ClipItem> {
  return {
    durationSec: result.durationSec,
    drawingEvents: result.drawingEvents,
    clipPausePointSec: result.clipPausePointSec,
    freezeDurationSec: result.freezeDurationSec,
    mainPauseVoice: result.mainPauseVoice ?? undefined,
  };
}

const narrationFields = (result: NarrationResult): Partial<ClipItem> => ({
  durationSec: result.durationSec,
  movingVideoNarrations: result.movingVideoNarrations,
});

// The clip's record after its voice files were rewritten, with their waveforms decoded anew.
function updateClipVoices(clipId: string, fields: Partial<ClipItem>): void {
  const path = useLibraryStore.getState().clips.find((c) => c.id === clipId)?.filePath;
  if (path) forgetVoicePeaks(path);
  useLibraryStore.getState().updateClip(clipId, fields);
}

export function applyAttachedVoiceResult(clipId: string, result: AttachedVoiceResult): void {
  updateClipVoices(clipId, attachedVoiceFields(result));
}

export function applyNarrationResult(clipId: string, result: NarrationResult): void {
  updateClipVoices(clipId, narrationFields(result));
}

const savedClipBusy = () =>
  usePauseSelectionStore.getState().processing || useClipDrawingEditStore.getState().saving;

/**
 * Runs a command that rewrites a clip's file, then shows the new file in place of the
 * old one without a visible reload when that clip is on screen.
 */
async function rewriteClipOnScreen<R extends { durationSec: number }>(
  clipId: string,
  run: () => Promise<R>,
  fields: (result: R) => Partial<ClipItem>,
): Promise<void> {
  const before = useVideoSessionStore.getState().video;
  const result = await run();
  const applyUpdate = () => updateClipVoices(clipId, fields(result));
  const clip = useLibraryStore.getState().clips.find((c) => c.id === clipId);
  if (before.mode !== "clip_preview" || !clip?.filePath || clip.filePath !== before.sourcePath) {
    return applyUpdate();
  }
  await reloadClipOnScreen({
    path: before.sourcePath,
    durationSec: result.durationSec,
    resumeSec: before.currentTimeSec,
    onReveal: applyUpdate,
  });
}

async function runVoiceOperation(operation: () => Promise<void>): Promise<void> {
  voice().beginSaving();
  try {
    await operation();
    voice().saveSucceeded();
  } catch (error) {
    voice().saveFailed(voiceErrorText(error));
  }
}

/** The answer to the sync question of a finished take. */
export async function confirmVoiceSync(syncMode: SyncMode): Promise<void> {
  const { target, pendingTake } = voice();
  if (!target || !pendingTake) return;
  const sessionStore = usePauseSessionStore.getState();
  if (target.kind === "original-video") {
    if (target.recordingMode === "still") {
      if (syncMode === "matched") {
        sessionStore.setFreezeDurationSecFromVoiceSync(pendingTake.durationSec);
      }
      return voice().confirmOriginalVideoSync(syncMode);
    }
    let previousEnd: number | null = null;
    const { clipStartSec, clipEndSec } = sessionStore.session;
    if (syncMode === "matched" && clipStartSec !== null && clipEndSec !== null) {
      const newEnd = target.timestampSec + pendingTake.durationSec;
      if (newEnd !== clipEndSec) {
        previousEnd = clipEndSec;
        sessionStore.commitClipEndChange(clipEndSec, newEnd);
      }
    }
    return voice().finalizeOriginalVideoPlayingTake(
      pendingTake.blob,
      pendingTake.durationSec,
      previousEnd,
    );
  }
  if (target.recordingMode !== "still") return;
  const clipId = target.clipId;
  if (clipId === null || savedClipBusy()) return;
  await runVoiceOperation(() =>
    rewriteClipOnScreen(
      clipId,
      () =>
        attachVoiceTake(clipId, target.timestampSec, target.durationSec, {
          blob: pendingTake.blob,
          syncMode,
        }),
      attachedVoiceFields,
    ),
  );
}

/** A take over moving video of a saved clip: attached at once, without a question. */
export async function attachSavedClipNarration(blob: Blob): Promise<void> {
  const target = voice().target;
  if (target?.kind !== "saved-clip" || target.recordingMode !== "playing") return;
  const clipId = target.clipId;
  if (clipId === null || savedClipBusy()) return;
  await runVoiceOperation(() =>
    rewriteClipOnScreen(
      clipId,
      () => attachNarration(clipId, target.timestampSec, target.existingNarrationId, { blob }),
      narrationFields,
    ),
  );
}

async function attachFailedOrPending<R>(
  failed: FailedVoiceAttach,
  attach: () => Promise<R>,
): Promise<R | null> {
  voice().beginSaving();
  try {
    const result = await attach();
    voice().setFailedOriginalVideoAttach(null);
    voice().saveSucceeded();
    return result;
  } catch (error) {
    const text = voiceErrorText(error);
    voice().setFailedOriginalVideoAttach(failed);
    voice().saveFailed(text);
    useAppErrorStore.getState().setError(text);
    return null;
  }
}

/** A pause take recorded on the source video, attached to the clip just saved. */
export function attachPendingStillTake(
  clipId: string,
  pauseStartSec: number,
  pauseLengthSec: number,
  take: { blob: Blob; syncMode: SyncMode },
): Promise<AttachedVoiceResult | null> {
  const failed: FailedVoiceAttach = {
    recordingMode: "still",
    clipId,
    timestampSec: pauseStartSec,
    durationSec: pauseLengthSec,
    blob: take.blob,
    syncMode: take.syncMode,
  };
  return attachFailedOrPending(failed, () =>
    attachVoiceTake(clipId, pauseStartSec, pauseLengthSec, take),
  );
}

/** A take over moving source video, attached to the clip just saved as a narration. */
export function attachPendingPlayingTake(
  clipId: string,
  startSec: number,
  narrationId: string | null,
  take: { blob: Blob },
): Promise<NarrationResult | null> {
  const failed: FailedVoiceAttach = {
    recordingMode: "playing",
    clipId,
    startSec,
    existingNarrationId: narrationId,
    blob: take.blob,
  };
  return attachFailedOrPending(failed, () => attachNarration(clipId, startSec, narrationId, take));
}

/** The "Try Again" of the stage's error bar. */
export async function retryFailedVoiceAttach(): Promise<void> {
  const failed = voice().failedOriginalVideoAttach;
  if (!failed) return;
  useAppErrorStore.getState().clear();
  if (failed.recordingMode === "still") {
    const result = await attachPendingStillTake(
      failed.clipId,
      failed.timestampSec,
      failed.durationSec,
      failed,
    );
    if (result) applyAttachedVoiceResult(failed.clipId, result);
    return;
  }
  const result = await attachPendingPlayingTake(
    failed.clipId,
    failed.startSec,
    failed.existingNarrationId,
    failed,
  );
  if (result) applyNarrationResult(failed.clipId, result);
}

/** Drops the pending take on the source video and undoes what its answer changed. */
export function discardPendingOriginalVideoTake(): void {
  const take = voice().pendingOriginalVideoTake;
  const sessionStore = usePauseSessionStore.getState();
  if (take?.recordingMode === "still" && take.syncMode === "matched") {
    sessionStore.setFreezeDurationSecFromVoiceSync(take.pauseDurationSec);
  }
  if (take?.recordingMode === "playing" && take.previousClipEndSec !== null) {
    const end = sessionStore.session.clipEndSec;
    if (end !== null) sessionStore.commitClipEndChange(end, take.previousClipEndSec);
  }
  voice().confirmOriginalVideoTakeDelete();
}

/** Removes the narration the user confirmed on the timeline. */
export async function deleteNarration(): Promise<void> {
  const pending = voice().pendingNarrationDelete;
  if (!pending) return;
  voice().cancelNarrationDelete();
  if (savedClipBusy()) return;
  await runVoiceOperation(() =>
    rewriteClipOnScreen(
      pending.clipId,
      () => clipCommands.deleteStandaloneNarration(pending.clipId, pending.narrationId),
      narrationFields,
    ),
  );
}

export const isVoiceConfirmationActive = (phase: VoicePhase) =>
  phase === "confirming-sync" || phase === "saving";
