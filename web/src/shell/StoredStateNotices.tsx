import { useEffect } from "react";
import { useDictionary } from "../i18n";
import { Button } from "../ui/Button";
import { logDiagnostic } from "../base/logDiagnostic";
import { useStoredStateNoticeStore, type StoredStateNotice } from "../base/storedState";
import styles from "./StoredStateNotices.module.css";
import { useViewRestartStore } from "./viewRestart";

function noticeText(t: ReturnType<typeof useDictionary>, notice: StoredStateNotice): string {
  const c = t.common;
  if (notice.kind === "keptAside") {
    return {
      profile: c.storedProfileKeptAside,
      library: c.storedLibraryKeptAside,
      athletes: c.storedAthletesKeptAside,
    }[notice.name];
  }
  return {
    profile: c.storedProfileUnreadable,
    library: c.storedLibraryUnreadable,
    athletes: c.storedAthletesUnreadable,
  }[notice.name](notice.failure);
}

/**
 * The notices about stored records that could not be read, and the one telling that the
 * view was restarted, each until dismissed.
 */
export function StoredStateNotices() {
  const notices = useStoredStateNoticeStore((s) => s.notices);
  const dismiss = useStoredStateNoticeStore((s) => s.dismiss);
  const viewRestarted = useViewRestartStore((s) => s.shown);
  const dismissViewRestart = useViewRestartStore((s) => s.dismiss);
  const t = useDictionary();
  // The notices are mounted again whenever the splash came between (an account check).
  useEffect(() => {
    const restart = useViewRestartStore.getState();
    if (!viewRestarted || restart.logged) return;
    restart.markLogged();
    logDiagnostic("[viewRestart] the page is back; the user is told");
  }, [viewRestarted]);
  if (notices.length === 0 && !viewRestarted) return null;
  return (
    <div className={styles.stack}>
      {viewRestarted && (
        <div role="alert" className={styles.notice} data-notice="view-restarted">
          <span>{t.viewRestart.notice}</span>
          <Button variant="secondary" size="sm" onClick={dismissViewRestart}>
            {t.common.dismiss}
          </Button>
        </div>
      )}
      {notices.map((notice) => (
        <div key={notice.name} role="alert" className={styles.notice}>
          <span>{noticeText(t, notice)}</span>
          <Button variant="secondary" size="sm" onClick={() => dismiss(notice.name)}>
            {t.common.dismiss}
          </Button>
        </div>
      ))}
    </div>
  );
}
