import { useEffect, useRef, useState } from "react";
import { usePauseSessionStore } from "../drawing/pauseSessionStore";
import { useDictionary } from "../i18n";
import { formatTrackingTime } from "../tracking/trackingTime";
import { Button } from "../ui/Button";
import styles from "./SaveClipButton.module.css";
import { answerTrackingLeftOut, requestSaveClip, useTrackingLeftOutStore } from "./trackingLeftOut";

const SAVED_LABEL_MS = 2000;

export function SaveClipButton() {
  const dict = useDictionary();
  const t = dict.workspace;
  const session = usePauseSessionStore((s) => s.session);
  const leftOut = useTrackingLeftOutStore((s) => s.asking);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const enabled = session.status === "temporary" || session.status === "material";
  const afterSave = (ran: boolean) => {
    if (!ran || usePauseSessionStore.getState().session.status !== "idle") return;
    setSaved(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), SAVED_LABEL_MS);
  };
  const onClick = async () => {
    setSaved(false);
    afterSave(await requestSaveClip());
  };
  const label = session.status === "saving" ? t.savingClip : saved ? t.savedToLibrary : t.saveClip;
  return (
    <div className={styles.wrapper}>
      {session.status === "material" && session.error && (
        <span className={styles.error}>{session.error}</span>
      )}
      {leftOut && (
        <div role="alertdialog" aria-labelledby="tracking-left-out" className={styles.leftOut}>
          <span id="tracking-left-out">
            {t.trackingLeftOutQuestion(
              formatTrackingTime(leftOut.startSec),
              formatTrackingTime(leftOut.endSec),
            )}
          </span>
          <Button size="sm" variant="secondary" onClick={() => void answerTrackingLeftOut(false)}>
            {dict.common.cancel}
          </Button>
          <Button
            size="sm"
            variant="primary"
            onClick={async () => afterSave(await answerTrackingLeftOut(true))}
          >
            {t.saveWithoutTracking}
          </Button>
        </div>
      )}
      <Button size="sm" variant="primary" disabled={!enabled} onClick={() => void onClick()}>
        {label}
      </Button>
    </div>
  );
}
