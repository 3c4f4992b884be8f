// The save of the clip being prepared on the source video: a placeholder in the library at
// once, the overlays rasterised in the page, the native render, then the pending voice
// take and the clip's athletes.
import type { DrawingElement } from "../session/drawingModel";
import { useDrawingStore } from "../session/drawingStore";
import { preloadAthleteImages } from "../overlayFrames/markerAthletes";
import {
  drawingOverlayFps,
  rasterizeDrawingOverlay,
} from "../overlayFrames/rasterizeDrawingOverlay";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { currentDictionary } from "../i18n";
import { useAthleteStore } from "../libraryData/athleteStore";
import { clipCommands, type SaveClipArgs } from "../libraryData/clipCommands";
import { useStorageStatsStore } from "../libraryData/storageStats";
import { useLibraryStore } from "../libraryData/libraryStore";
import type { ClipItem } from "../libraryData/libraryTypes";
import { useAppErrorStore } from "../player/appErrorStore";
import { useVideoDisplayStore } from "../player/stageStores";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { assetUrl } from "../base/assetUrl";
import { overlayFrameArgs } from "../base/overlayUpload";
import {
  preloadTrackingCrests,
  rasterizeTrackingOverlay,
  trackingOverlayFps,
} from "../tracking/rasterizeTrackingOverlay";
import type { CommittedTracking } from "../trackingData/trackingModel";
import { trackingOverlapWithClip } from "../trackingData/trackingModel";
import { useTrackingStore } from "../trackingData/trackingStore";
import { attachPendingPlayingTake, attachPendingStillTake } from "../voice/voiceAttach";
import { stopOriginalVideoCapture } from "../voice/voiceCapture";
import { useVoiceStore } from "../session/voiceStore";
import { useSavedNoticeStore } from "./savedNotice";

/** The clip's athletes: those of athlete markers first, then those of tracked players. */
export function clipAthleteIds(
  elements: DrawingElement[],
  tracking: CommittedTracking | null,
): string[] {
  const ids = [
    ...elements.flatMap((e) => (e.kind === "athlete" ? [e.athleteId] : [])),
    ...(tracking?.objects ?? []).flatMap((o) => (o.athleteId ? [o.athleteId] : [])),
  ];
  return [...new Set(ids)];
}

export function saveFailureText(error: unknown): string {
  if (typeof error === "string" && error.trim() !== "") return error;
  return currentDictionary().workspace.saveClipFailedError;
}

async function drawingOverlay(
  elements: DrawingElement[],
  freezeSec: number,
  pauseOffsetSec: number,
): Promise<SaveClipArgs["drawing"]> {
  const { width, height } = useVideoSessionStore.getState().video;
  if (!width || !height) return null;
  const images = await preloadAthleteImages(elements);
  const { displayWidth } = useVideoDisplayStore.getState();
  const frames = await rasterizeDrawingOverlay(
    elements,
    width,
    height,
    freezeSec,
    drawingOverlayFps,
    displayWidth,
    images,
    { upload: true },
  );
  return {
    drawingPointSec: pauseOffsetSec,
    ...overlayFrameArgs(frames),
    overlayFps: frames.fps,
    overlayWidth: width,
    overlayHeight: height,
  };
}

async function trackingOverlay(
  run: CommittedTracking | null,
  source: string,
  clipStart: number,
  clipEnd: number,
): Promise<SaveClipArgs["tracking"]> {
  const overlap = run && trackingOverlapWithClip(run, source, clipStart, clipEnd);
  if (!run || !overlap) return null;
  const crests = await preloadTrackingCrests(run.objects);
  const { width, height, fps } = run.video;
  const frames = await rasterizeTrackingOverlay(
    run.objects,
    run.visual,
    width,
    height,
    fps,
    overlap.start,
    overlap.end,
    trackingOverlayFps,
    crests,
    { upload: true },
  );
  return {
    trackingPointSec: overlap.start - clipStart,
    ...overlayFrameArgs(frames),
    overlayFps: frames.fps,
    overlayWidth: width,
    overlayHeight: height,
  };
}

/** Fields of the clip record that the pending voice take's attach returns. */
async function attachPendingTake(
  clipId: string,
  clipPausePointSec: number,
  freezeSec: number,
  clipStart: number,
): Promise<Partial<ClipItem>> {
  const take = useVoiceStore.getState().takePendingOriginalVideoTake();
  if (take?.recordingMode === "still") {
    const result = await attachPendingStillTake(clipId, clipPausePointSec, freezeSec, take);
    if (!result) return {};
    return {
      durationSec: result.durationSec,
      drawingEvents: result.drawingEvents,
      clipPausePointSec: result.clipPausePointSec,
      freezeDurationSec: result.freezeDurationSec,
      mainPauseVoice: result.mainPauseVoice ?? undefined,
    };
  }
  if (take?.recordingMode === "playing") {
    const start = take.startSec - clipStart;
    const result = await attachPendingPlayingTake(clipId, start, take.existingNarrationId, take);
    if (!result) return {};
    return { durationSec: result.durationSec, movingVideoNarrations: result.movingVideoNarrations };
  }
  return {};
}

/**
 * Saves the prepared clip; a failure is shown, never thrown. A take on the source video ends
 * at `pressedAtMs`, the page-clock time of the press that asked for the save.
 */
export async function saveClip(pressedAtMs?: number): Promise<void> {
  const sessionStore = usePauseSessionStore.getState();
  const s = sessionStore.session;
  if (s.status !== "temporary" && s.status !== "material") return;
  const { sourceRef: source, pausePointSec: pause, clipStartSec: start, clipEndSec: end } = s;
  if (source === null || pause === null || start === null || end === null) return;

  const library = useLibraryStore.getState();
  const athletes = useAthleteStore.getState();
  if (athletes.activeAthleteId !== null) {
    library.setActivePinFolder(null);
    athletes.setActiveAthlete(null);
  }
  const freezeSec = s.freezeDurationSec;
  const sourceDisplayName = useVideoSessionStore.getState().video.fileName;
  const clipName = library.generateClipName();
  const createdAt = new Date().toISOString();
  const placeholderId = `optimistic-${crypto.randomUUID()}`;
  const elements = useDrawingStore.getState().elements;
  const drawingsKept = freezeSec > 0;
  if (elements.length > 0 && !drawingsKept) {
    console.error(
      "[saveClip] Drawing elements present with freezeDurationSec <= 0 — dropping them rather than baking over live video.",
    );
  }
  const keptElements = drawingsKept ? elements : [];
  const committedTracking = useTrackingStore.getState().committed;
  const athleteIds = clipAthleteIds(keptElements, committedTracking);

  sessionStore.beginSaving({
    hasDrawings: drawingsKept && keptElements.length > 0,
    hasVoice: useVoiceStore.getState().pendingOriginalVideoTake !== null,
  });
  const saving = usePauseSessionStore.getState().session;
  useAppErrorStore.getState().clear();
  library.addClip({
    id: placeholderId,
    name: clipName,
    createdAt,
    durationSec: end - start,
    locationType: "workspace",
    locationId: null,
    hasDrawings: drawingsKept && keptElements.length > 0,
    hasTracking: committedTracking !== null,
    freezeDurationSec: freezeSec,
    athleteIds,
    saveStatus: "processing",
  });

  try {
    await stopOriginalVideoCapture(pressedAtMs);
    const drawing =
      keptElements.length > 0 ? await drawingOverlay(keptElements, freezeSec, pause - start) : null;
    const tracking = await trackingOverlay(committedTracking, source, start, end);
    const result = await clipCommands.saveClip({
      source,
      sourceDisplayName,
      clipName,
      startSec: start,
      endSec: end,
      pausePointSec: pause,
      createdAt,
      locationType: "workspace",
      locationId: null,
      drawing,
      freezeDurationSec: freezeSec,
      tracking,
    });
    const saved: Partial<ClipItem> = {
      id: result.clipId,
      name: clipName,
      createdAt: result.createdAt,
      durationSec: result.durationSec,
      filePath: result.filePath,
      clipPausePointSec: result.clipPausePointSec,
      thumbnailUrl: assetUrl(result.thumbnailPath),
      locationType: "workspace",
      locationId: null,
      hasDrawings: drawing !== null,
      hasTracking: tracking !== null,
      sourceDisplayName,
      sourceRef: source,
      sourceStartSec: start,
      sourceEndSec: end,
      sourcePausePointSec: pause,
      freezeDurationSec: freezeSec,
      athleteIds,
      saveStatus: undefined,
      ...(await attachPendingTake(result.clipId, result.clipPausePointSec, freezeSec, start)),
    };
    useLibraryStore.getState().updateClip(placeholderId, saved);
    usePauseSessionStore.getState().saveSucceeded(saving);
    useSavedNoticeStore.getState().show();
    if (athleteIds.length > 0)
      useLibraryStore.getState().setClipAthletes(result.clipId, athleteIds);
    void useStorageStatsStore.getState().refresh();
  } catch (error) {
    const text = saveFailureText(error);
    useLibraryStore.getState().removeClip(placeholderId);
    usePauseSessionStore.getState().saveFailed(text, saving);
    useAppErrorStore.getState().setError(text);
  }
}
