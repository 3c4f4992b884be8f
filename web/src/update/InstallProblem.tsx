import { useDictionary } from "../i18n";
import type { InstallBlock } from "./installGuard";
import type { UpdateStatus } from "./updateStatus";
import styles from "./update.module.css";

/** The failed install's own text, and why an install was refused, in both update dialogs. */
export function InstallProblem({
  status,
  block,
}: {
  status: UpdateStatus;
  block: InstallBlock | null;
}) {
  const t = useDictionary();
  return (
    <>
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
    </>
  );
}
