import { useEffect, useState } from "react";
import { CircleCheck, CloudDownload, X } from "lucide-react";
import { useDictionary } from "../i18n";
import { Button, IconButton } from "../ui/Button";
import { cancelCloudWait, openReadyCloudSource } from "./openFlow";
import { useVideoSessionStore } from "../session/videoSessionStore";
import styles from "./CloudDownload.module.css";

const BLOCKING_MS = 5000;
const ELAPSED_TICK_MS = 250;

/** True during the first 5 s of a cloud wait while nothing else is open. */
export function useCloudDownloadBlocking(): boolean {
  const pending = useVideoSessionStore((s) => s.pendingCloudSource);
  const videoOpen = useVideoSessionStore((s) => s.video.sourcePath !== "");
  const waiting = pending?.status === "waiting";
  const startedAtMs = pending?.startedAtMs ?? 0;
  const [elapsedMs, setElapsedMs] = useState(() => Date.now() - startedAtMs);
  useEffect(() => {
    setElapsedMs(Date.now() - startedAtMs);
    if (!waiting) return;
    const timer = setInterval(() => setElapsedMs(Date.now() - startedAtMs), ELAPSED_TICK_MS);
    return () => clearInterval(timer);
  }, [waiting, startedAtMs]);
  return waiting && !videoOpen && elapsedMs < BLOCKING_MS;
}

const percentText = (percent: number | null | undefined) =>
  percent === null || percent === undefined ? null : `${Math.round(percent)}%`;

export function CloudDownloadOverlay() {
  const t = useDictionary();
  const percent = useVideoSessionStore((s) => s.pendingCloudSource?.progressPercent);
  const progress = percentText(percent);
  return (
    <div className={styles.overlay}>
      <CloudDownload size={28} strokeWidth={1.5} className={styles.icon} />
      <div className={styles.title}>{t.workspace.cloudDownloadTitle}</div>
      {progress && <div className={styles.progress}>{progress}</div>}
      <div className={styles.message}>{t.workspace.cloudDownloadMessage}</div>
      <Button size="sm" onClick={cancelCloudWait}>
        {t.workspace.cloudDownloadCancel}
      </Button>
    </div>
  );
}

export function CloudDownloadNotice() {
  const t = useDictionary();
  return (
    <div className={styles.overlay}>
      <CloudDownload size={26} strokeWidth={1.5} className={styles.icon} />
      <div className={styles.title}>{t.workspace.cloudDownloadPendingTitle}</div>
      <div className={styles.message}>{t.workspace.cloudDownloadPendingContinueMessage}</div>
      <div className={styles.message}>{t.workspace.cloudDownloadPendingReadyMessage}</div>
    </div>
  );
}

/** The small card of a pending cloud download, outside the player. */
export function CloudDownloadCard() {
  const t = useDictionary();
  const pending = useVideoSessionStore((s) => s.pendingCloudSource);
  const blocking = useCloudDownloadBlocking();
  if (!pending || blocking) return null;
  if (pending.status === "waiting") {
    const progress = percentText(pending.progressPercent);
    return (
      <div role="status" className={styles.card}>
        <CloudDownload size={18} strokeWidth={2} />
        <span className={styles.cardText}>{t.workspace.cloudDownloadCompactTitle}</span>
        {progress && <span className={styles.progress}>{progress}</span>}
        <button type="button" className={styles.textButton} onClick={cancelCloudWait}>
          {t.workspace.cloudDownloadCancel}
        </button>
      </div>
    );
  }
  return (
    <div role="status" className={styles.card}>
      <CircleCheck size={18} strokeWidth={2} className={styles.ready} />
      <span className={styles.fileName} title={pending.fileName}>
        {pending.fileName}
      </span>
      <span className={styles.cardText}>{t.workspace.cloudDownloadReady}</span>
      <Button variant="primary" size="sm" onClick={openReadyCloudSource}>
        {t.workspace.cloudDownloadOpen}
      </Button>
      <IconButton size="sm" aria-label={t.workspace.cloudDownloadDismiss} onClick={cancelCloudWait}>
        <X size={14} />
      </IconButton>
    </div>
  );
}
