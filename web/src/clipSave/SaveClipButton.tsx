import { useEffect, useRef, useState } from "react";
import { usePauseSessionStore } from "../drawing/pauseSessionStore";
import { useDictionary } from "../i18n";
import { Button } from "../ui/Button";
import styles from "./SaveClipButton.module.css";
import { saveClip } from "./saveClip";

const SAVED_LABEL_MS = 2000;

export function SaveClipButton() {
  const t = useDictionary().workspace;
  const session = usePauseSessionStore((s) => s.session);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const enabled = session.status === "temporary" || session.status === "material";
  const onClick = async () => {
    setSaved(false);
    await saveClip();
    if (usePauseSessionStore.getState().session.status !== "idle") return;
    setSaved(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), SAVED_LABEL_MS);
  };
  const label = session.status === "saving" ? t.savingClip : saved ? t.savedToLibrary : t.saveClip;
  return (
    <div className={styles.wrapper}>
      {session.status === "material" && session.error && (
        <span className={styles.error}>{session.error}</span>
      )}
      <Button size="sm" variant="primary" disabled={!enabled} onClick={() => void onClick()}>
        {label}
      </Button>
    </div>
  );
}
