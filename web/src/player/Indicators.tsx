import { useEffect, useRef, useState, type ReactNode } from "react";
import { Mic, Pencil } from "lucide-react";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { useDictionary } from "../i18n";
import { useEdgePreviewStore } from "./stageStores";
import { useVideoSessionStore } from "../session/videoSessionStore";
import styles from "./Indicators.module.css";

/** Shows a value for `ms` after each change of `key`; a newer change restarts the time. */
function useFlash<K>(key: K, ms: number, skipFirst = true): boolean {
  const [shown, setShown] = useState(false);
  const first = useRef(true);
  useEffect(() => {
    if (first.current && skipFirst) {
      first.current = false;
      return;
    }
    first.current = false;
    if (key === null || key === undefined) return;
    setShown(true);
    const timer = setTimeout(() => setShown(false), ms);
    return () => clearTimeout(timer);
  }, [key, ms, skipFirst]);
  return shown;
}

function Badge({
  shown,
  className,
  children,
}: {
  shown: boolean;
  className: string;
  children: ReactNode;
}) {
  if (!shown) return null;
  return (
    <div role="status" aria-live="polite" className={className}>
      {children}
    </div>
  );
}

export function SpeedIndicator() {
  const speed = useVideoSessionStore((s) => s.video.speed);
  const shown = useFlash(speed, 900);
  return (
    <Badge shown={shown} className={styles.speedBadge}>
      {`${speed}×`}
    </Badge>
  );
}

export const pausedSeekText = (deltaSec: number) =>
  `${deltaSec >= 0 ? "+" : "−"}${Math.abs(deltaSec)}s`;

export function PausedSeekIndicator() {
  const pulse = useVideoSessionStore((s) => s.pausedSeekPulse);
  const shown = useFlash(pulse?.id ?? null, 900);
  return (
    <Badge shown={shown && pulse !== null} className={styles.seekBadge}>
      {pulse && pausedSeekText(pulse.deltaSec)}
    </Badge>
  );
}

export function RecordingModeToast() {
  const t = useDictionary();
  const pulse = usePauseSessionStore((s) => s.recordingModePulse);
  const shown = useFlash(pulse?.id ?? null, 3000);
  return (
    <Badge shown={shown && pulse !== null} className={styles.toast}>
      <Mic size={14} />
      {pulse?.mode === "playing"
        ? t.workspace.recordOverPlayingVideoToast
        : t.workspace.recordOverStillFrameToast}
    </Badge>
  );
}

export function DrawingsClearedToast() {
  const t = useDictionary();
  const pulse = usePauseSessionStore((s) => s.drawingsClearedPulse);
  const shown = useFlash(pulse?.id ?? null, 3000);
  return (
    <Badge shown={shown && pulse !== null} className={`${styles.toast} ${styles.toastLower}`}>
      <Pencil size={14} />
      {t.workspace.drawingRequiresPauseToast}
    </Badge>
  );
}

const PREVIEW_WIDTH_PX = 220;
const PREVIEW_EDGE_GAP_PX = PREVIEW_WIDTH_PX / 2 + 20;

/** Centre of the edge preview: at the fraction, kept 130 px from either side. */
export function trimPreviewCenterX(fraction: number, stageWidthPx: number): number {
  const x = fraction * stageWidthPx;
  return Math.min(
    Math.max(x, PREVIEW_EDGE_GAP_PX),
    Math.max(PREVIEW_EDGE_GAP_PX, stageWidthPx - PREVIEW_EDGE_GAP_PX),
  );
}

export function TrimEdgePreview({ stageWidthPx }: { stageWidthPx: number }) {
  const { activeEdge, timeSec, fraction, imageUrl } = useEdgePreviewStore();
  if (activeEdge === null || timeSec === null) return null;
  return (
    <div
      className={styles.trimPreview}
      style={{ left: trimPreviewCenterX(fraction, stageWidthPx) - PREVIEW_WIDTH_PX / 2 }}
    >
      {imageUrl && <img src={imageUrl} alt="" className={styles.trimImage} />}
    </div>
  );
}
