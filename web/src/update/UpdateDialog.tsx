import { useEffect } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useDictionary } from "../i18n";
import { Button, IconButton } from "../ui/Button";
import { useAppVersion } from "../base/useAppVersion";
import { useAppUpdateStore } from "./appUpdateStore";
import { useUpdateDialogStore } from "./updateDialogStore";
import { dialogStatusLine } from "./statusLine";
import { useGuardedInstall } from "./useGuardedInstall";
import { availableVersion } from "./updateStatus";
import { formatVersionLabel } from "./versionLabel";
import { whatsNewEntries } from "./whatsNew";
import styles from "./update.module.css";

export function UpdateDialog({ onClose }: { onClose: () => void }) {
  const t = useDictionary();
  const version = useAppVersion();
  const status = useAppUpdateStore((s) => s.status);
  const check = useAppUpdateStore((s) => s.check);
  const { block, startedHere, install } = useGuardedInstall();
  const busy =
    status.kind === "checking" || status.kind === "installing" || status.kind === "restarting";
  const label = version ? formatVersionLabel(version, availableVersion(status)) : "…";

  useEffect(() => {
    const kind = useAppUpdateStore.getState().status.kind;
    if (kind !== "checking" && kind !== "installing" && kind !== "restarting") {
      void useAppUpdateStore.getState().check();
    }
  }, []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !busy) onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [busy, onClose]);

  return createPortal(
    <div
      className={styles.dialogBackdrop}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="update-dialog-title"
        className={styles.dialogPanel}
      >
        <header className={styles.header}>
          <h2 id="update-dialog-title" className={styles.title}>
            {t.profileMenu.update}
          </h2>
          <IconButton size="sm" aria-label={t.common.close} onClick={onClose}>
            <X size={16} />
          </IconButton>
        </header>
        <div className={styles.content}>
          <p className={styles.versionLine}>{t.update.versionLabel(label)}</p>
          <p className={styles.statusLine} role="status">
            {dialogStatusLine(status, t)}
          </p>
          {status.kind === "failed" && status.message && (
            <p className={styles.detail}>{status.message}</p>
          )}
          {block && (
            <p className={styles.guardLine}>
              {block === "saveInProgress"
                ? t.update.updateBlockedBySave
                : t.update.updateBlockedByUnsavedWork}
            </p>
          )}
          <div className={styles.actions}>
            {status.kind === "available" && (
              <Button variant="primary" onClick={install}>
                {t.update.updateNow}
              </Button>
            )}
            {status.kind === "failed" && startedHere && (
              <Button variant="primary" onClick={install}>
                {t.common.tryAgain}
              </Button>
            )}
            {!busy && (
              <Button variant="ghost" onClick={() => void check()}>
                {t.update.checkAgain}
              </Button>
            )}
          </div>
          <section className={styles.whatsNew}>
            <h3 className={styles.sectionTitle}>{t.whatsNew.sectionTitle(label)}</h3>
            {whatsNewEntries.map(([title, body]) => (
              <div key={title} className={styles.entry}>
                <p className={styles.entryTitle}>{t.whatsNew[title]}</p>
                <p className={styles.entryBody}>{t.whatsNew[body]}</p>
              </div>
            ))}
          </section>
        </div>
      </div>
    </div>,
    document.body,
  );
}

/** The update dialog wherever its store opens it (account menu, banner). */
export function UpdateDialogHost() {
  const open = useUpdateDialogStore((s) => s.open);
  const close = useUpdateDialogStore((s) => s.close);
  return open ? <UpdateDialog onClose={close} /> : null;
}
