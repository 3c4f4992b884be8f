import { LoaderCircle } from "lucide-react";
import { useId } from "react";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { useDictionary } from "../i18n";
import { Button } from "../ui/Button";
import { confirmVoiceSync } from "./voiceAttach";
import { discardVoiceTake } from "./voiceCapture";
import { voiceSyncQuestion } from "./voiceSyncQuestion";
import { useVoiceStore } from "../session/voiceStore";
import styles from "./VoiceSyncConfirm.module.css";

/** The sync question of a finished take, or the saving status while a take is attached. */
export function VoiceSyncConfirm() {
  const dict = useDictionary();
  const t = dict.workspace;
  const questionId = useId();
  const phase = useVoiceStore((s) => s.phase);
  const target = useVoiceStore((s) => s.target);
  const pendingTake = useVoiceStore((s) => s.pendingTake);
  const session = usePauseSessionStore((s) => s.session);
  if (phase === "saving") {
    return (
      <div className={styles.slot}>
        <div role="status" className={styles.savingStatus}>
          <LoaderCircle size={14} className={styles.savingSpinner} aria-hidden="true" />
          <span className={styles.savingText}>{t.savingVoiceLabel}</span>
        </div>
      </div>
    );
  }
  if (phase !== "confirming-sync" || !target || !pendingTake) return null;
  const playingSource = target.kind === "original-video" && target.recordingMode === "playing";
  return (
    <div className={styles.slot}>
      <div role="dialog" aria-labelledby={questionId} className={styles.confirmPanel}>
        <div className={styles.confirmRow}>
          <span id={questionId} className={styles.question}>
            {voiceSyncQuestion(t, target, pendingTake.durationSec, session)}
          </span>
          <div className={styles.actions}>
            <Button size="sm" variant="secondary" onClick={() => void confirmVoiceSync("kept")}>
              {dict.common.no}
            </Button>
            <Button
              size="sm"
              variant={playingSource ? "secondary" : "primary"}
              onClick={() => void confirmVoiceSync("matched")}
            >
              {dict.common.yes}
            </Button>
            <button type="button" className={styles.discardLink} onClick={discardVoiceTake}>
              {t.voiceDiscardButtonLabel}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
