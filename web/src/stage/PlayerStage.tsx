import { useEffect, useRef, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";
import { AlertCircle, CloudUpload, LoaderCircle, Upload, X } from "lucide-react";
import { DrawingEditorOverlay } from "../drawing/DrawingEditorOverlay";
import { DrawToolsDock } from "../drawing/DrawToolsDock";
import { TrackingOverlay } from "../tracking/TrackingOverlay";
import { TrackingPanel } from "../tracking/TrackingPanel";
import { useDrawingStore } from "../session/drawingStore";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { useTrackingStore } from "../trackingData/trackingStore";
import { useDictionary } from "../i18n";
import { useLibraryStore } from "../libraryData/libraryStore";
import { Button, IconButton } from "../ui/Button";
import { EmptyState } from "../ui/bits";
import { LayerErrorBoundary } from "../ui/LayerErrorBoundary";
import { useEscapeLayer } from "../ui/escapeLayers";
import { joinClassNames } from "../ui/joinClassNames";
import { useAppErrorStore } from "../player/appErrorStore";
import {
  CloudDownloadNotice,
  CloudDownloadOverlay,
  useCloudDownloadBlocking,
} from "../player/CloudDownload";
import {
  DrawingsClearedToast,
  PausedSeekIndicator,
  RecordingModeToast,
  SpeedIndicator,
  TrimEdgePreview,
} from "../player/Indicators";
import { locateMissingVideo, pickAndOpenVideo } from "../player/openFlow";
import { onPlaybackInteraction } from "../session/playbackController";
import { PlayerControls } from "../player/PlayerControls";
import { useOpeningVideoStore } from "../player/openingVideoStore";
import { useAspectFit, useControlsAutoHide, useVideoFileDrop } from "../player/stageHooks";
import { useEdgePreviewStore, useFullScreenStore } from "../player/stageStores";
import { VideoSurface } from "./VideoSurface";
import { retryFailedVoiceAttach } from "../voice/voiceAttach";
import { VoiceRecordPill } from "../voice/VoiceRecordPill";
import { useVoiceStore } from "../session/voiceStore";
import { useIsCloudSourceWaiting, useVideoSessionStore } from "../session/videoSessionStore";
import styles from "./PlayerStage.module.css";

const TITLE_SHOWN_MS = 5000;
const DEFAULT_ASPECT = 16 / 9;

export function WorkspaceEmptyState() {
  const t = useDictionary();
  return (
    <EmptyState
      icon={<Upload size={28} strokeWidth={1.5} />}
      title={t.workspace.openMatchToBegin}
      description={t.workspace.uploadVideoHint}
      action={
        <Button size="sm" onClick={() => void pickAndOpenVideo().catch(() => {})}>
          {t.workspace.uploadNewVideo}
        </Button>
      }
    />
  );
}

function TitleBadge() {
  const fileName = useVideoSessionStore((s) => s.video.fileName);
  const sourcePath = useVideoSessionStore((s) => s.video.sourcePath);
  const isClip = useVideoSessionStore((s) => s.video.mode === "clip_preview");
  // Every clip's file is named alike; the clip's own name tells them apart.
  const clipName = useLibraryStore((s) =>
    isClip ? s.clips.find((c) => c.filePath === sourcePath)?.name : undefined,
  );
  const isFullScreen = useFullScreenStore((s) => s.isFullScreen);
  const [visible, setVisible] = useState(true);
  useEffect(() => {
    setVisible(true);
    const timer = setTimeout(() => setVisible(false), TITLE_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [sourcePath, isFullScreen]);
  return (
    <div className={joinClassNames(styles.titleBadge, !visible && styles.titleBadgeHidden)}>
      {clipName ?? fileName}
    </div>
  );
}

function ErrorLayer() {
  const t = useDictionary();
  const error = useVideoSessionStore((s) => s.video.error);
  const sourceMissing = useVideoSessionStore((s) => s.video.sourceMissing);
  const waiting = useIsCloudSourceWaiting();
  return (
    <div className={styles.errorLayer}>
      <AlertCircle size={28} strokeWidth={1.5} className={styles.errorIcon} />
      <div className={styles.errorText}>
        {sourceMissing ? t.workspace.originalVideoMissingMessage : error}
      </div>
      {sourceMissing ? (
        <Button size="sm" onClick={() => void locateMissingVideo().catch(() => {})}>
          {t.workspace.locateVideo}
        </Button>
      ) : (
        <Button
          size="sm"
          disabled={waiting}
          title={waiting ? t.workspace.cloudDownloadUploadLockedHint : undefined}
          onClick={() => void pickAndOpenVideo().catch(() => {})}
        >
          {t.workspace.chooseAnotherVideo}
        </Button>
      )}
    </div>
  );
}

function BackgroundErrorBar() {
  const t = useDictionary();
  const message = useAppErrorStore((s) => s.message);
  const failedAttach = useVoiceStore((s) => s.failedOriginalVideoAttach);
  const sessionIdle = usePauseSessionStore((s) => s.session.status === "idle");
  if (message === null || !sessionIdle) return null;
  return (
    <div role="alert" className={styles.errorBar}>
      <AlertCircle size={15} />
      <span className={styles.errorBarText}>{message}</span>
      {failedAttach && (
        <Button size="sm" variant="ghost" onClick={() => void retryFailedVoiceAttach()}>
          {t.common.tryAgain}
        </Button>
      )}
      <IconButton
        size="sm"
        aria-label={t.common.dismiss}
        onClick={() => {
          useAppErrorStore.getState().clear();
          useVoiceStore.getState().setFailedOriginalVideoAttach(null);
        }}
      >
        <X size={14} />
      </IconButton>
    </div>
  );
}

function useClearAppErrorOnPathChange(sourcePath: string): void {
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    // A failed voice attach keeps its message and Try Again until it is retried or dismissed.
    if (!useVoiceStore.getState().failedOriginalVideoAttach) useAppErrorStore.getState().clear();
  }, [sourcePath]);
}

function ControlsLayer({
  visible,
  onInteract,
  reachPx,
}: {
  visible: boolean;
  onInteract: () => void;
  /** How far the bar reaches past each side of the picture, to the stage's edges. */
  reachPx: number;
}) {
  const gesture = useDrawingStore((s) => s.isDrawingGestureActive);
  const [focused, setFocused] = useState(false);
  const hidden = !visible && !focused;
  return (
    <div
      className={joinClassNames(styles.controlsLayer, hidden && styles.controlsHidden)}
      style={{
        left: -reachPx,
        right: -reachPx,
        ...(gesture ? { pointerEvents: "none" as const } : {}),
      }}
      onFocus={() => setFocused(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(false);
      }}
    >
      <PlayerControls onInteract={onInteract} />
    </div>
  );
}

// What a failed layer over the video waits to change before it draws again.
const useDrawingElements = () => useDrawingStore((s) => s.elements);
const useTrackedObjects = () => useTrackingStore((s) => s.objects);

function StageViewport() {
  const t = useDictionary();
  const sourcePath = useVideoSessionStore((s) => s.video.sourcePath);
  const status = useVideoSessionStore((s) => s.video.status);
  const width = useVideoSessionStore((s) => s.video.width);
  const height = useVideoSessionStore((s) => s.video.height);
  const resyncInFlight = useVideoSessionStore((s) => s.resyncInFlight);
  const opening = useOpeningVideoStore((s) => s.path !== null);
  const cloudWaiting = useIsCloudSourceWaiting();
  const cloudBlocking = useCloudDownloadBlocking();
  const edgeActive = useEdgePreviewStore((s) => s.activeEdge !== null);
  const { isDragOver, rejected } = useVideoFileDrop();
  const videoOpen = sourcePath !== "";
  const inError = status === "error";
  const aspect = width && height ? width / height : DEFAULT_ASPECT;
  const viewport = useAspectFit<HTMLDivElement>(aspect);
  const { visible, show } = useControlsAutoHide(status !== "playing");
  useEffect(() => onPlaybackInteraction(show), [show]);
  useClearAppErrorOnPathChange(sourcePath);

  const boxStyle: CSSProperties = viewport.box
    ? { width: viewport.box.width, height: viewport.box.height }
    : { width: "100%", height: "100%" };

  const videoLayer = videoOpen ? (
    <VideoSurface />
  ) : cloudBlocking ? (
    <CloudDownloadOverlay />
  ) : cloudWaiting ? (
    <CloudDownloadNotice />
  ) : (
    <WorkspaceEmptyState />
  );

  return (
    <div ref={viewport.ref} className={styles.playerViewport}>
      <div
        className={joinClassNames(styles.player, isDragOver && styles.dragOver)}
        style={boxStyle}
        data-testid="player"
        onMouseMove={videoOpen ? show : undefined}
      >
        <div className={styles.videoLayer}>{videoLayer}</div>
        <div
          className={joinClassNames(
            styles.editClipDarken,
            edgeActive && styles.editClipDarkenActive,
          )}
        />
        {videoOpen && (
          <div className={styles.drawingLayer}>
            <LayerErrorBoundary message={t.draw.layerFailed} useRetryKey={useDrawingElements}>
              <DrawingEditorOverlay />
            </LayerErrorBoundary>
          </div>
        )}
        {videoOpen && (
          <div className={styles.trackingLayer}>
            <LayerErrorBoundary message={t.tracking.overlayFailed} useRetryKey={useTrackedObjects}>
              <TrackingOverlay />
            </LayerErrorBoundary>
            <TrackingPanel />
          </div>
        )}
        {videoOpen && !inError && <TitleBadge />}
        {((status === "loading" && !resyncInFlight) || opening) && (
          <div className={styles.centre}>
            <LoaderCircle size={32} className={styles.spinner} aria-hidden="true" />
          </div>
        )}
        {inError && <ErrorLayer />}
        {isDragOver && (
          <div className={styles.dropLayer}>
            <CloudUpload size={32} strokeWidth={1.5} />
            <span>{videoOpen ? t.workspace.dropToReplace : t.workspace.dropToOpen}</span>
          </div>
        )}
        {rejected && (
          <div role="status" className={styles.dropHint}>
            {rejected === "uploadLocked"
              ? t.workspace.cloudDownloadUploadLockedHint
              : t.workspace.unsupportedVideoFile}
          </div>
        )}
        {videoOpen && <BackgroundErrorBar />}
        {videoOpen && (
          <>
            <SpeedIndicator />
            <PausedSeekIndicator />
            <RecordingModeToast />
            <DrawingsClearedToast />
            <TrimEdgePreview stageWidthPx={viewport.box?.width ?? 0} />
            <VoiceRecordPill />
          </>
        )}
        {videoOpen && !inError && (
          <ControlsLayer visible={visible} onInteract={show} reachPx={viewport.reachPx} />
        )}
      </div>
    </div>
  );
}

/** The player: the fitted video box with its layers, or the same in full screen. */
export function PlayerStage() {
  const t = useDictionary();
  const isFullScreen = useFullScreenStore((s) => s.isFullScreen);
  const videoOpen = useVideoSessionStore((s) => s.video.sourcePath !== "");

  useEffect(() => {
    if (!videoOpen && useFullScreenStore.getState().isFullScreen) {
      useFullScreenStore.getState().closeFullScreen();
    }
  }, [videoOpen]);

  useEscapeLayer(isFullScreen, () => useFullScreenStore.getState().closeFullScreen());

  if (isFullScreen && videoOpen) {
    return createPortal(
      <div className={styles.fullScreenOverlay}>
        <IconButton
          className={styles.fullScreenClose}
          aria-label={t.workspace.closeFullScreen}
          onClick={useFullScreenStore.getState().closeFullScreen}
        >
          <X size={18} />
        </IconButton>
        <StageViewport />
        <DrawToolsDock />
      </div>,
      document.body,
    );
  }
  return <StageViewport />;
}
