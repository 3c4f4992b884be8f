import { useEffect } from "react";
import { useDictionary } from "../i18n";
import { Button } from "../ui/Button";
import { Modal } from "../ui/Modal";
import { useAppVersion } from "../base/useAppVersion";
import { useAppUpdateStore } from "./appUpdateStore";
import { useUpdateDialogStore } from "./updateDialogStore";
import { dialogStatusLine } from "./statusLine";
import { InstallProblem } from "./InstallProblem";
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

  return (
    <Modal
      title={t.profileMenu.update}
      closeLabel={t.common.close}
      onClose={onClose}
      closeOnEscape={!busy}
      backdropClassName={styles.dialogBackdrop}
      panelClassName={styles.dialogPanel}
    >
      <div className={styles.content}>
        <p className={styles.versionLine}>{t.update.versionLabel(label)}</p>
        <p className={styles.statusLine} role="status">
          {dialogStatusLine(status, t)}
        </p>
        <InstallProblem status={status} block={block} />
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
    </Modal>
  );
}

/** The update dialog wherever its store opens it (account menu, banner). */
export function UpdateDialogHost() {
  const open = useUpdateDialogStore((s) => s.open);
  const close = useUpdateDialogStore((s) => s.close);
  return open ? <UpdateDialog onClose={close} /> : null;
}
