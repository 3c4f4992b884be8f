import { useEffect } from "react";
import { useDictionary } from "../i18n";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/Button";
import { useSecureShareInfoPopupStore } from "./secureShareInfoPopupStore";
import { useShareDialogStore, useShareTaskStore } from "./shareTaskStore";
import styles from "./ShareDialog.module.css";

/** Tells once that a link share goes on in the background. */
export function SecureShareInfoPopup() {
  const t = useDictionary();
  const { visible, dontShowAgain, dismiss, setDontShowAgain } = useSecureShareInfoPopupStore();
  const linkInProgress = useShareTaskStore(
    (s) => s.task?.mode === "link" && s.task.status === "working",
  );
  const dialogOpen = useShareDialogStore((s) => s.request !== null);
  // The note is about a link still on its way: once the link is ready (or failed) the share
  // dialog shows it, and the note must not stay behind or come back after Done.
  const stale = !linkInProgress || dialogOpen;
  useEffect(() => {
    if (visible && stale) dismiss();
  }, [visible, stale, dismiss]);
  if (!visible || stale) return null;
  return (
    <Modal title={t.secureShare.infoPopupTitle} closeLabel={t.common.close} onClose={dismiss}>
      <div className={styles.body}>
        <p>{t.secureShare.infoPopupBody}</p>
        <label className={styles.row}>
          <input
            type="checkbox"
            checked={dontShowAgain}
            onChange={(event) => setDontShowAgain(event.target.checked)}
          />
          {t.secureShare.infoPopupDontShowAgain}
        </label>
        <div className={styles.footer}>
          <span />
          <Button variant="primary" onClick={dismiss}>
            {t.secureShare.infoPopupGotIt}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
