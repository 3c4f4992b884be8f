import { useRef } from "react";
import { useDictionary } from "../i18n";
import { Button } from "../ui/Button";
import { Modal } from "../ui/Modal";
import { downloadPercent, useAppUpdateStore } from "./appUpdateStore";
import type { UpdateStatus } from "./updateStatus";
import { downloadLine } from "./statusLine";
import { InstallProblem } from "./InstallProblem";
import { useGuardedInstall } from "./useGuardedInstall";
import styles from "./update.module.css";

function popupVisible(status: UpdateStatus, dismissed: boolean, startedHere: boolean): boolean {
  if (status.kind === "available") return !dismissed;
  const ownInstall =
    status.kind === "installing" || status.kind === "restarting" || status.kind === "failed";
  return startedHere && ownInstall;
}

export function UpdatePopup() {
  const t = useDictionary();
  const status = useAppUpdateStore((s) => s.status);
  const dismissed = useAppUpdateStore((s) => s.popupDismissedThisSession);
  const { block, startedHere, install, reset } = useGuardedInstall();
  const lastAvailable = useRef("");
  if (status.kind === "available") lastAvailable.current = status.version;

  const visible = popupVisible(status, dismissed, startedHere);
  const busy = status.kind === "installing" || status.kind === "restarting";
  const dismiss = () => {
    reset();
    useAppUpdateStore.getState().dismissPopupForSession();
  };

  if (!visible) return null;
  const version =
    status.kind === "available" || status.kind === "installing" || status.kind === "restarting"
      ? status.version
      : lastAvailable.current;
  const percent = downloadPercent(status);
  const exact =
    status.kind === "installing" && status.totalBytes
      ? (100 * status.downloadedBytes) / status.totalBytes
      : 0;

  // Escape and a press beside the card dismiss it unless its own install is under way.
  return (
    <Modal
      title={t.update.popupTitle(version)}
      closeLabel={busy ? undefined : t.common.close}
      onClose={dismiss}
      closeOnEscape={!busy}
      closeOnBackdrop={!busy}
      backdropClassName={styles.popupBackdrop}
      panelClassName={styles.popupCard}
    >
      <div className={styles.content}>
        {status.kind === "available" && <p>{t.update.popupMessage}</p>}
        {status.kind === "installing" && (
          <>
            <p role="status">{downloadLine(status, t)}</p>
            {percent === null ? (
              <div className={styles.track} role="progressbar" aria-label={downloadLine(status, t)}>
                <div className={styles.sweep} />
              </div>
            ) : (
              <div
                className={styles.track}
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={percent}
              >
                <div className={styles.fill} style={{ width: `${Math.min(100, exact)}%` }} />
              </div>
            )}
          </>
        )}
        {status.kind === "restarting" && <p role="status">{t.update.restarting}</p>}
        {status.kind === "failed" && <p role="status">{t.update.installFailed}</p>}
        <InstallProblem status={status} block={block} />
        {(status.kind === "available" || status.kind === "failed") && (
          <div className={styles.actions}>
            <Button variant="secondary" onClick={dismiss}>
              {t.update.later}
            </Button>
            <Button variant="primary" onClick={install}>
              {status.kind === "available" ? t.update.updateAndRestart : t.common.tryAgain}
            </Button>
          </div>
        )}
      </div>
    </Modal>
  );
}
