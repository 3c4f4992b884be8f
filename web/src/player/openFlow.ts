// How a video comes onto the player and leaves it: source videos (dialog, drop, locate,
// start-up restore, with a wait for cloud files), clip previews and the way back.
import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { currentDictionary } from "../i18n";
import {
  isNotAVideo,
  isStillInCloud,
  localAvailability,
  mediaCommands,
} from "../session/mediaCommands";
import { useMasterVideoSessionStore } from "./masterVideoSessionStore";
import { useOpeningVideoStore } from "./openingVideoStore";
import { pauseVideo } from "../session/playbackController";
import { followScrubbingCopy } from "../session/scrubbingCopy";
import { dropRecordedTake } from "../session/playbackRecorder";
import { assetUrl, fileBaseName, pickVideoFile } from "../session/videoSource";
import { useVideoSessionStore, type VideoMode } from "../session/videoSessionStore";

const CLOUD_POLL_MS = 1500;
// A playable copy that takes longer than this is announced in the control bar.
const PREPARING_NOTICE_MS = 300;

const session = () => useVideoSessionStore.getState();
const isCurrent = (generation: number) => session().sourceGeneration === generation;
const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const missingMessage = () => currentDictionary().workspace.originalVideoMissingMessage;

function openAndProbe(path: string, url: string, fileName: string, mode: VideoMode): number {
  const generation = session().openSource({ sourcePath: path, assetUrl: url, fileName, mode });
  mediaCommands.probeVideo(path).then(
    (meta) => {
      if (isCurrent(generation)) session().applyProbeResult(meta);
    },
    (failure: unknown) => {
      // A file that is no video is refused, whatever the element makes of it.
      if (isCurrent(generation) && isNotAVideo(failure)) {
        session().setError(currentDictionary().errors.unsupportedFormat);
      }
    },
  );
  return generation;
}

// The web view plays some sources only partly (sound or picture it has no decoder for):
// the native side then makes a playable copy, which replaces the source on the element.
let playableCopy: { generation: number; deferredError: string | null } | null = null;

function ensurePlayable(path: string, generation: number): void {
  playableCopy = { generation, deferredError: null };
  const notice = setTimeout(() => {
    if (isCurrent(generation)) session().setAudioPreparing(true);
  }, PREPARING_NOTICE_MS);
  const settle = (copyPath: string | null) => {
    clearTimeout(notice);
    const pending = playableCopy?.generation === generation ? playableCopy : null;
    if (pending) playableCopy = null;
    if (!isCurrent(generation)) return;
    session().setAudioPreparing(false);
    if (copyPath !== null) session().setPlaybackAsset(assetUrl(copyPath));
    else if (pending?.deferredError) session().setError(pending.deferredError);
  };
  mediaCommands.ensurePlayableSource(path).then(
    (source) => settle(source.proxied ? source.path : null),
    () => settle(null),
  );
}

/**
 * While a playable copy of the open source is being made, an error of the element
 * playing the source itself is held back: the copy may well play. Returns whether held.
 */
export function deferMediaErrorWhilePreparing(message: string): boolean {
  if (!playableCopy || !isCurrent(playableCopy.generation)) return false;
  playableCopy.deferredError = message;
  session().setAudioPreparing(true);
  session().setStatus("loading");
  return true;
}

function prepareSource(path: string, generation: number): void {
  ensurePlayable(path, generation);
  // Made in the background and kept; where it does not reach yet (or when it cannot be
  // made) seeks and reverse playback go to the source itself.
  followScrubbingCopy(path, () => isCurrent(generation));
}

function checkSourceExists(path: string, generation: number): void {
  mediaCommands.sourceExists(path).then(
    (exists) => {
      if (!exists && isCurrent(generation)) session().setSourceMissing(missingMessage());
    },
    () => {},
  );
}

/** Opens a source video at once, replacing whatever is open. */
export function loadSourceVideo(path: string): void {
  usePauseSessionStore.getState().reset();
  dropRecordedTake();
  session().setReturnPoint(null);
  const generation = openAndProbe(path, assetUrl(path), fileBaseName(path), "full_match");
  checkSourceExists(path, generation);
  prepareSource(path, generation);
}

function beginCloudWait(path: string, onReady: () => void): void {
  session().setPendingCloudSource({
    sourcePath: path,
    assetUrl: assetUrl(path),
    fileName: fileBaseName(path),
    mode: "full_match",
    status: "waiting",
    startedAtMs: Date.now(),
    progressPercent: null,
  });
  mediaCommands.requestIcloudDownload(path).catch(() => {});
  const stillWaiting = () => {
    const pending = session().pendingCloudSource;
    return pending !== null && pending.sourcePath === path && pending.status === "waiting";
  };
  void (async () => {
    for (;;) {
      await delay(CLOUD_POLL_MS);
      if (!stillWaiting()) return;
      const availability = await localAvailability(path);
      if (!isStillInCloud(availability)) break;
      const percent = await mediaCommands.checkDownloadProgress(path).catch(() => null);
      session().setPendingCloudSourceProgress(path, percent);
    }
    if (stillWaiting()) onReady();
  })();
}

function onCloudSourceReady(path: string): void {
  if (session().video.sourcePath === "") {
    session().setPendingCloudSource(null);
    loadSourceVideo(path);
  } else {
    session().markPendingCloudSourceReady();
  }
}

/** Opens a source video, first waiting for its cloud download when it has not arrived. */
export function openSourceVideo(path: string): void {
  if (session().pendingCloudSource?.sourcePath === path) return;
  useOpeningVideoStore.setState({ path });
  void localAvailability(path).then((availability) => {
    // A later choice is opened by its own answer.
    if (useOpeningVideoStore.getState().path !== path) return;
    useOpeningVideoStore.setState({ path: null });
    if (isStillInCloud(availability)) beginCloudWait(path, () => onCloudSourceReady(path));
    else loadSourceVideo(path);
  });
}

export async function pickAndOpenVideo(): Promise<void> {
  const path = await pickVideoFile();
  if (path !== null) openSourceVideo(path);
}

export async function openLocatedVideo(path: string): Promise<void> {
  try {
    await mediaCommands.probeVideo(path);
  } catch {
    session().setPendingCloudSource(null);
    return;
  }
  session().setPendingCloudSource(null);
  loadSourceVideo(path);
}

/** "Locate Video": a replacement for a source video that is gone from disk. */
export async function locateMissingVideo(): Promise<void> {
  const path = await pickVideoFile();
  if (path === null) return;
  if (isStillInCloud(await localAvailability(path))) {
    beginCloudWait(path, () => void openLocatedVideo(path));
  } else {
    await openLocatedVideo(path);
  }
}

export function openReadyCloudSource(): void {
  const pending = session().pendingCloudSource;
  if (pending?.status !== "ready") return;
  session().setPendingCloudSource(null);
  loadSourceVideo(pending.sourcePath);
}

export function cancelCloudWait(): void {
  session().setPendingCloudSource(null);
}

/** Opens a saved clip for review, remembering the source video to come back to. */
export function openClipPreview(filePath: string): void {
  if (useClipDrawingEditStore.getState().saving) return;
  const { video, returnPoint } = session();
  const point =
    video.mode === "full_match" && video.sourcePath !== ""
      ? {
          sourcePath: video.sourcePath,
          assetUrl: video.assetUrl,
          fileName: video.fileName,
          currentTimeSec: video.currentTimeSec,
        }
      : returnPoint;
  usePauseSessionStore.getState().reset();
  dropRecordedTake();
  session().setReturnPoint(point);
  openAndProbe(filePath, assetUrl(filePath), fileBaseName(filePath), "clip_preview");
}

async function returnToSource(): Promise<void> {
  const point = session().returnPoint;
  if (!point) return;
  const exists = await mediaCommands.sourceExists(point.sourcePath).catch(() => true);
  if (!exists) {
    session().setSourceMissing(missingMessage());
    return;
  }
  const generation = openAndProbe(point.sourcePath, point.assetUrl, point.fileName, "full_match");
  session().setPendingSeekSec(point.currentTimeSec);
  prepareSource(point.sourcePath, generation);
}

/** Leaves a clip preview for the source video it was opened from, at the same place. */
export async function closeClipPreview(): Promise<void> {
  dropRecordedTake();
  const point = session().returnPoint;
  if (!point) {
    session().closeSource();
    return;
  }
  usePauseSessionStore.getState().reset();
  if (isStillInCloud(await localAvailability(point.sourcePath))) {
    beginCloudWait(point.sourcePath, () => {
      session().setPendingCloudSource(null);
      void returnToSource();
    });
  } else {
    await returnToSource();
  }
}

/** At start-up: reopens the last source video, paused where it was left. Never fails. */
export async function restoreMasterVideoSession(): Promise<void> {
  const master = useMasterVideoSessionStore.getState();
  const path = master.sourcePath;
  if (!path) return;
  if (isStillInCloud(await localAvailability(path))) {
    master.clearSession();
    return;
  }
  let durationSec: number;
  try {
    durationSec = (await mediaCommands.probeVideo(path)).durationSec;
  } catch {
    useMasterVideoSessionStore.getState().clearSession();
    return;
  }
  const position = useMasterVideoSessionStore.getState().positionSec;
  const usable =
    Number.isFinite(position) && position >= 0 && Number.isFinite(durationSec) && durationSec > 0;
  loadSourceVideo(path);
  session().setPendingSeekSec(usable ? Math.min(position, durationSec) : 0);
  session().setPendingAutoplaySuppressed(true);
}

/** The top bar's "Close Video": closes the source video and forgets it for the next start. */
export function closeVideo(): void {
  pauseVideo();
  usePauseSessionStore.getState().reset();
  dropRecordedTake();
  session().closeSource();
  useMasterVideoSessionStore.getState().clearSession();
  mediaCommands.forgetSourceVideo().catch(() => {});
}

/** The top bar's "Close Clip": back to the source video the clip was opened from. */
export function closeClip(): Promise<void> {
  pauseVideo();
  return closeClipPreview();
}
