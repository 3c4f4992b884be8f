// The edits a user makes to a saved clip from its timeline, the save button or the keyboard:
// a pause made longer or shorter, a pause deleted, a new drawing baked in. Each rewrites the
// clip's file natively, updates the library and swaps the new file into the player.
import { currentDictionary } from "../i18n";
import {
  clipCommands,
  type AttachedVoiceResult,
  type SavedClipResult,
} from "../libraryData/clipCommands";
import { useLibraryStore } from "../libraryData/libraryStore";
import type { ClipItem } from "../libraryData/libraryTypes";
import { useAppErrorStore } from "../player/appErrorStore";
import { isClipFileOnScreen, reloadClipOnScreen } from "../player/clipReload";
import { usePauseSelectionStore } from "../session/pauseSelectionStore";
import { useVideoDisplayStore } from "../player/stageStores";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { assetUrl } from "../base/assetUrl";
import { overlayFrameArgs } from "../base/overlayUpload";
import { useVoiceStore } from "../session/voiceStore";
import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import { useDrawingStore } from "../session/drawingStore";
import type { DrawingElement } from "../session/drawingModel";
import { preloadAthleteImages } from "../overlayFrames/markerAthletes";
import { freezeAtDrawingPoint, resumeAfterPauseDeletion } from "../session/pausePoints";
import {
  drawingOverlayFps,
  rasterizeDrawingOverlay,
} from "../overlayFrames/rasterizeDrawingOverlay";

const library = () => useLibraryStore.getState();
const selection = () => usePauseSelectionStore.getState();
const drawingEdit = () => useClipDrawingEditStore.getState();

/** The library's entry for the clip the player shows. */
function clipOnPlayer(): ClipItem | undefined {
  const path = useVideoSessionStore.getState().video.sourcePath;
  return library().clips.find((c) => c.filePath !== undefined && c.filePath === path);
}

const errorText = (error: unknown, fallback: string) =>
  typeof error === "string" && error.trim() !== "" ? error : fallback;

const pauseEditBlocked = () =>
  selection().processing || drawingEdit().saving || useVoiceStore.getState().phase === "saving";

/** Changes the selected pause to the length the user confirmed. */
export async function extendPause(): Promise<void> {
  const { selected, pendingConfirmDurationSec } = selection();
  const clip = clipOnPlayer();
  if (!selected || pendingConfirmDurationSec === null || !clip || pauseEditBlocked()) return;
  selection().beginProcessing("change");
  try {
    const result = await clipCommands.extendDrawingEvent({
      clipId: clip.id,
      eventTimestampSec: selected.timestampSec,
      oldDurationSec: selected.oldDurationSec,
      newDurationSec: pendingConfirmDurationSec,
    });
    library().updateClip(clip.id, {
      durationSec: result.durationSec,
      drawingEvents: result.drawingEvents,
      clipPausePointSec: result.clipPausePointSec,
      freezeDurationSec: result.freezeDurationSec,
    });
    if (isClipFileOnScreen(clip.filePath)) {
      await reloadClipOnScreen({
        path: clip.filePath!,
        durationSec: result.durationSec,
        resumeSec: useVideoSessionStore.getState().video.currentTimeSec,
      });
    }
    selection().processingSucceeded();
  } catch (error) {
    selection().processingFailed(errorText(error, currentDictionary().workspace.extendPauseFailed));
  }
}

const deletedPauseFields = (result: AttachedVoiceResult): Partial<ClipItem> => ({
  durationSec: result.durationSec,
  drawingEvents: result.drawingEvents,
  clipPausePointSec: result.clipPausePointSec,
  freezeDurationSec: result.freezeDurationSec,
  mainPauseVoice: result.mainPauseVoice ?? undefined,
});

/** Deletes the pause the user confirmed for deletion. */
export async function deletePause(): Promise<void> {
  const target = selection().pendingDeleteTarget;
  const clip = clipOnPlayer();
  if (!target || !clip || pauseEditBlocked()) return;
  selection().beginProcessing("delete");
  try {
    const result = await clipCommands.deleteDrawingEvent({
      clipId: clip.id,
      eventTimestampSec: target.timestampSec,
      durationSec: target.oldDurationSec,
    });
    const applyUpdate = () => library().updateClip(clip.id, deletedPauseFields(result));
    if (isClipFileOnScreen(clip.filePath)) {
      const resumeSec = resumeAfterPauseDeletion(
        useVideoSessionStore.getState().video.currentTimeSec,
        { timestampSec: target.timestampSec, freezeDurationSec: target.oldDurationSec },
        result.durationSec,
      );
      await reloadClipOnScreen({
        path: clip.filePath!,
        durationSec: result.durationSec,
        resumeSec,
        onReveal: applyUpdate,
      });
    }
    applyUpdate();
    selection().processingSucceeded();
  } catch (error) {
    selection().processingFailed(errorText(error, currentDictionary().workspace.deletePauseFailed));
  }
}

const markerAthleteIds = (elements: DrawingElement[]) =>
  elements.flatMap((e) => (e.kind === "athlete" ? [e.athleteId] : []));

function addMarkerAthletes(clip: ClipItem, elements: DrawingElement[]): void {
  const missing = markerAthleteIds(elements).filter((id) => !clip.athleteIds.includes(id));
  if (missing.length === 0) return;
  library().setClipAthletes(clip.id, [...new Set([...clip.athleteIds, ...missing])]);
}

/** Where playback resumes after a drawing save: the end of the clip's last drawn pause. */
function resumeAfterDrawingSave(result: SavedClipResult, pointSec: number, freezeSec: number) {
  const last = result.drawingEvents?.at(-1);
  const start = Number(last?.timestampSec);
  const freeze = Number(last?.freezeDurationSec);
  return Number.isFinite(start) && Number.isFinite(freeze) ? start + freeze : pointSec + freezeSec;
}

/** Bakes the drawing on the paused frame of the saved clip into that clip. */
export async function saveEditedDrawing(): Promise<void> {
  const { saving, activeClipId, drawingPointSec } = drawingEdit();
  const { width, height } = useVideoSessionStore.getState().video;
  if (saving || activeClipId === null || drawingPointSec === null || selection().processing) {
    return;
  }
  if (!width || !height) return;
  const clip = library().clips.find((c) => c.id === activeClipId);
  if (!clip) return;
  const freezeSec = freezeAtDrawingPoint(
    clip as Parameters<typeof freezeAtDrawingPoint>[0],
    drawingPointSec,
  );
  const elements = useDrawingStore.getState().elements;

  drawingEdit().beginSaving();
  const updatedAt = new Date().toISOString();
  library().touchClip(clip.id, { saveStatus: "processingDrawing", updatedAt });
  try {
    const images = await preloadAthleteImages(elements);
    const frames = await rasterizeDrawingOverlay(
      elements,
      width,
      height,
      freezeSec,
      drawingOverlayFps,
      useVideoDisplayStore.getState().displayWidth,
      images,
      { upload: true },
    );
    const result = await clipCommands.saveClipDrawing({
      clipId: clip.id,
      drawingPointSec,
      ...overlayFrameArgs(frames),
      overlayFps: frames.fps,
      overlayWidth: width,
      overlayHeight: height,
      updatedAt,
    });
    library().updateClip(clip.id, {
      hasDrawings: true,
      durationSec: result.durationSec,
      thumbnailUrl: assetUrl(result.thumbnailPath, Date.now()),
      drawingEvents: result.drawingEvents,
      clipPausePointSec: result.clipPausePointSec,
      saveStatus: undefined,
      updatedAt: result.updatedAt || updatedAt,
    });
    addMarkerAthletes(clip, elements);
    const onScreen = isClipFileOnScreen(clip.filePath);
    // The frame keeps showing the drawing until the rewritten video is on screen.
    if (onScreen) useVideoSessionStore.getState().setResyncInFlight(true);
    useDrawingStore.getState().clearAll();
    if (onScreen) {
      await reloadClipOnScreen({
        path: clip.filePath!,
        durationSec: result.durationSec,
        resumeSec: resumeAfterDrawingSave(result, drawingPointSec, freezeSec),
      });
    }
    drawingEdit().saveSucceeded();
  } catch (error) {
    const message = errorText(error, currentDictionary().workspace.saveDrawingFailed);
    library().updateClip(clip.id, { saveStatus: undefined });
    drawingEdit().saveFailed(message);
    useAppErrorStore.getState().setError(message);
  }
}
