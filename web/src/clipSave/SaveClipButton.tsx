import { usePauseSessionStore } from "../session/pauseSessionStore";
import { useDictionary } from "../i18n";
import { formatTrackingTime } from "../tracking/trackingTime";
import { InlineQuestion } from "../ui/bits";
import { Button } from "../ui/Button";
import styles from "./SaveClipButton.module.css";
import { answerTrackingLeftOut, requestSaveClip, useTrackingLeftOutStore } from "./trackingLeftOut";

export function SaveClipButton() {
  const dict = useDictionary();
  const t = dict.workspace;
  const session = usePauseSessionStore((s) => s.session);
  const leftOut = useTrackingLeftOutStore((s) => s.asking);
  const enabled = session.status === "temporary" || session.status === "material";
  const label = session.status === "saving" ? t.savingClip : t.saveClip;
  return (
    <div className={styles.wrapper}>
      {session.status === "material" && session.error && (
        <span className={styles.error}>{session.error}</span>
      )}
      {leftOut && (
        <InlineQuestion
          id="tracking-left-out"
          question={t.trackingLeftOutQuestion(
            formatTrackingTime(leftOut.startSec),
            formatTrackingTime(leftOut.endSec),
          )}
        >
          <Button size="sm" variant="secondary" onClick={() => void answerTrackingLeftOut(false)}>
            {dict.common.cancel}
          </Button>
          <Button
            size="sm"
            variant="primary"
            onClick={(event) => void answerTrackingLeftOut(true, event.nativeEvent.timeStamp)}
          >
            {t.saveWithoutTracking}
          </Button>
        </InlineQuestion>
      )}
      <Button
        size="sm"
        variant="primary"
        disabled={!enabled}
        onClick={(event) => void requestSaveClip(event.nativeEvent.timeStamp)}
      >
        {label}
      </Button>
    </div>
  );
}
