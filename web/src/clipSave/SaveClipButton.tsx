import { usePauseSessionStore } from "../drawing/pauseSessionStore";
import { useDictionary } from "../i18n";
import { Button } from "../ui/Button";
import styles from "./SaveClipButton.module.css";
import { saveClip } from "./saveClip";

export function SaveClipButton() {
  const t = useDictionary().workspace;
  const session = usePauseSessionStore((s) => s.session);
  const enabled = session.status === "temporary" || session.status === "material";
  const label = session.status === "saving" ? t.savingClip : t.saveClip;
  return (
    <div className={styles.wrapper}>
      {session.status === "material" && session.error && (
        <span className={styles.error}>{session.error}</span>
      )}
      <Button size="sm" variant="primary" disabled={!enabled} onClick={() => void saveClip()}>
        {label}
      </Button>
    </div>
  );
}
