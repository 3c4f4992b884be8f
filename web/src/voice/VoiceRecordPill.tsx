import { useEffect, useState } from "react";
import { Mic } from "lucide-react";
import { useDrawingStore } from "../session/drawingStore";
import { useDictionary } from "../i18n";
import { formatClock } from "../player/timelineMaths";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { logDiagnostic } from "../base/logDiagnostic";
import { openLink } from "../base/shellServices";
import { joinClassNames } from "../ui/joinClassNames";
import {
  abortVoiceCapture,
  resolveVoiceTarget,
  startVoiceCapture,
  stopVoiceCapture,
  VoiceCaptureError,
} from "./voiceCapture";
import { useVoiceStore } from "../session/voiceStore";
import styles from "./VoiceRecordPill.module.css";

const MICROPHONE_SETTINGS_URL =
  "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

type PillMessage = { text: string; offerSettings: boolean };

/** The microphone pill on the video stage: start, countdown, stop. */
export function VoiceRecordPill() {
  const dict = useDictionary();
  const t = dict.workspace;
  const phase = useVoiceStore((s) => s.phase);
  const countdownValue = useVoiceStore((s) => s.countdownValue);
  const elapsedSec = useVoiceStore((s) => s.elapsedSec);
  const pendingTake = useVoiceStore((s) => s.pendingOriginalVideoTake);
  const recordingPlaying = useVoiceStore(
    (s) => s.phase === "recording" && s.target?.recordingMode === "playing",
  );
  const microphoneActive = useDrawingStore((s) => s.activeToolId === "microphone");
  const status = useVideoSessionStore((s) => s.video.status);
  const [message, setMessage] = useState<PillMessage | null>(null);

  useEffect(
    () => () => {
      const { phase: now } = useVoiceStore.getState();
      if (now === "countdown" || now === "recording") abortVoiceCapture();
    },
    [],
  );

  const visible =
    microphoneActive &&
    pendingTake === null &&
    (status === "paused" || status === "ready" || recordingPlaying) &&
    ["idle", "requesting-permission", "countdown", "recording"].includes(phase);
  const recording = phase === "recording";
  const counting = phase === "countdown";

  // The press's own time ends the take: a busy page handles it later.
  const onPress = async (pressedAtMs: number) => {
    if (counting) return abortVoiceCapture();
    if (recording) return stopVoiceCapture(pressedAtMs);
    if (phase !== "idle") return;
    setMessage(null);
    const resolved = resolveVoiceTarget();
    if (!resolved.ok)
      return setMessage({ text: t.voiceNoPauseAvailableError, offerSettings: false });
    try {
      await startVoiceCapture(resolved.target);
    } catch (error) {
      setMessage(
        error instanceof VoiceCaptureError
          ? { text: error.message, offerSettings: error.reason === "permission-denied" }
          : { text: t.voiceCaptureFailedError, offerSettings: false },
      );
    }
  };
  const openSettings = () =>
    openLink(MICROPHONE_SETTINGS_URL).catch((error: unknown) => {
      logDiagnostic("[voice] Opening the sound settings failed", { error: String(error) });
      setMessage({ text: t.voiceOpenSettingsFailedError, offerSettings: false });
    });

  const ariaLabel = recording
    ? t.voiceStopButtonAria
    : counting
      ? dict.common.cancel
      : t.voiceRecordButtonAria;
  return (
    <div className={styles.wrapper} hidden={!visible}>
      {message && (
        <div role="alert" className={styles.errorBubble}>
          {message.text}
          {message.offerSettings && (
            <button type="button" className={styles.openSettingsButton} onClick={openSettings}>
              {t.voiceOpenSettingsAction}
            </button>
          )}
        </div>
      )}
      <button
        type="button"
        className={styles.pill}
        aria-label={ariaLabel}
        disabled={phase === "requesting-permission"}
        onClick={(event) => void onPress(event.nativeEvent.timeStamp)}
      >
        <span className={styles.iconSlot} aria-live="polite">
          {counting ? (
            <span key={countdownValue} className={styles.countdownNumber}>
              {countdownValue}
            </span>
          ) : recording ? (
            <span className={styles.stopIcon}>
              <span className={styles.stopIconSquare} />
            </span>
          ) : (
            <Mic size={17} aria-hidden="true" />
          )}
        </span>
        <span className={styles.label}>
          {recording ? t.voiceStopButtonLabel : t.voiceStartButtonLabel}
        </span>
        <span className={joinClassNames(styles.dot, recording && styles.dotActive)} />
        <span className={styles.timer}>{formatClock(recording ? elapsedSec : 0)}</span>
      </button>
    </div>
  );
}
