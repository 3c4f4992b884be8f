import { AlertCircle, Loader2, X } from "lucide-react";
import { useEffect } from "react";
import { useDictionary } from "../i18n";
import { runShareTask } from "./runShareTask";
import { useShareDialogStore, useShareTaskStore } from "./shareTaskStore";
import styles from "./ShareProgressCard.module.css";

/** A share sent to the background: its progress, its failure, and its result once ready. */
export function ShareProgressCard() {
  const t = useDictionary();
  const task = useShareTaskStore((s) => s.task);
  const dismissTask = useShareTaskStore((s) => s.dismissTask);
  const openResume = useShareDialogStore((s) => s.openResume);
  const readyInBackground = task?.backgrounded === true && task.status === "ready";

  useEffect(() => {
    // A finished task no longer changes, so the dialog opens once to show its result.
    if (readyInBackground && task) openResume(task);
  }, [readyInBackground, task, openResume]);

  if (!task || !task.backgrounded || task.status === "ready") return null;
  if (task.status === "working") {
    return (
      <div className={styles.card} role="status">
        <Loader2 size={14} className={styles.spinner} aria-hidden />
        <span>
          {task.stage === "uploading"
            ? t.secureShare.preparingSecureLinkProgress(task.uploaded, task.total)
            : t.secureShare.preparingSecureLink}
        </span>
      </div>
    );
  }
  const retry = () => {
    if (task.signInRequired) openResume(task);
    else
      void runShareTask({
        id: task.id,
        title: task.title,
        folderIds: task.folderIds,
        mode: task.mode,
        recipients: task.recipients,
        backgrounded: true,
      });
  };
  return (
    <div className={styles.card} role="alert">
      <AlertCircle size={14} className={styles.failed} aria-hidden />
      <span>
        {task.signInRequired
          ? t.secureShare.backgroundSignInNeeded
          : t.secureShare.backgroundPrepFailedTitle}
      </span>
      <button type="button" className={styles.action} onClick={retry}>
        {t.secureShare.tryAgain}
      </button>
      <button
        type="button"
        className={styles.close}
        aria-label={t.common.close}
        onClick={() => dismissTask(task.id)}
      >
        <X size={13} aria-hidden />
      </button>
    </div>
  );
}
