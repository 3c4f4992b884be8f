import { Check, CheckCircle2, Folder, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { formatDate, useDictionary, type Dictionary } from "../i18n";
import { flattenFolderTree } from "../libraryData/folderTree";
import { useLibraryStore } from "../libraryData/libraryStore";
import type { FolderRecord } from "../libraryData/libraryTypes";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/Button";
import { joinClassNames } from "../ui/joinClassNames";
import { runShareTask } from "./runShareTask";
import { useSecureShareInfoPopupStore } from "./secureShareInfoPopupStore";
import { ShareSignInStep } from "./ShareSignInStep";
import { useShareDialogStore, useShareTaskStore, type ShareTask } from "./shareTaskStore";
import { countFolderClips, countSelectionClips } from "./shareTree";
import type { ShareResult } from "./prepareShare";
import { shareApi, type ShareInvitationSummary, type ShareRecipient } from "./shareApi";
import { ShareRecipientsPicker } from "./ShareRecipientsPicker";
import { useTeamDashboardStore } from "./analytics/teamDashboardStore";
import styles from "./ShareDialog.module.css";

const TITLE_LIMIT = 200;
export function defaultShareTitle(
  selectedIds: string[],
  folders: FolderRecord[],
  t: Dictionary,
): string {
  const chosen = folders.filter((folder) => selectedIds.includes(folder.id));
  if (chosen.length === 0) return t.teamDashboard.defaultShareTitle;
  return chosen.map((folder) => folder.name).join(", ");
}

function stageText(task: ShareTask, t: Dictionary): string {
  if (task.stage === "uploading") return t.secureShare.uploadingProgress(task.uploaded, task.total);
  if (task.stage === "publishing")
    return task.mode === "direct"
      ? t.secureShare.sendingInvitations
      : t.secureShare.publishingShare;
  return t.secureShare.creatingShare;
}

const expiryText = (expiresAt: string | null) =>
  expiresAt ? formatDate(expiresAt, { dateStyle: "medium", timeStyle: "short" }) : null;

function TaskBanner({ task, onSignedIn }: { task: ShareTask; onSignedIn: () => void }) {
  const t = useDictionary();
  if (task.status !== "failed") return null;
  if (task.signInRequired) return <ShareSignInStep onSignedIn={onSignedIn} />;
  return (
    <div className={styles.errorBanner} role="alert">
      {task.noClips ? (
        t.secureShare.noClipsInSelection
      ) : (
        <>
          <div>{t.secureShare.shareErrorMessage}</div>
          <div className={styles.muted}>{task.errorCode || "unknown_error"}</div>
        </>
      )}
    </div>
  );
}

function LinkResult({ result, title }: { result: ShareResult; title: string }) {
  const t = useDictionary();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  const expiry = expiryText(result.expiresAt);
  return (
    <div className={styles.result}>
      <CheckCircle2 size={28} className={styles.success} aria-hidden />
      <strong>{t.secureShare.shareReadyTitle}</strong>
      <div>{title}</div>
      {result.link ? (
        <>
          <div className={styles.row}>
            <input
              className={styles.input}
              readOnly
              aria-label={t.secureShare.shareLinkFieldAria}
              value={result.link}
              onFocus={(event) => event.target.select()}
            />
            <Button
              onClick={() =>
                navigator.clipboard?.writeText(result.link ?? "").then(
                  () => setCopied(true),
                  () => {},
                )
              }
            >
              {copied ? t.secureShare.linkCopied : t.secureShare.copyLink}
            </Button>
          </div>
          {expiry && <div className={styles.muted}>{t.secureShare.expiresOn(expiry)}</div>}
          <p className={styles.muted}>{t.secureShare.copyLinkAgainAnalyticsNote}</p>
        </>
      ) : (
        <p className={styles.muted}>{t.secureShare.alreadySentBody}</p>
      )}
    </div>
  );
}

/** The title line of a direct share's result. */
export function sentToText(
  t: Dictionary,
  alreadyCompleted: boolean,
  invitations: ShareInvitationSummary | null,
  recipientCount: number,
): string {
  if (alreadyCompleted) return t.secureShare.alreadySentTitle;
  if (invitations && invitations.sent !== invitations.total)
    return t.secureShare.sentToCount(invitations.sent, invitations.total);
  return t.secureShare.sentToCount(invitations ? invitations.sent : recipientCount);
}

function DirectResult(props: { result: ShareResult; title: string; recipientCount: number }) {
  const t = useDictionary();
  const { result } = props;
  const [invitations, setInvitations] = useState(result.invitations);
  const [retrying, setRetrying] = useState(false);
  const expiry = expiryText(result.expiresAt);
  const failed = !result.alreadyCompleted && invitations ? invitations.failed : 0;
  const retryFailed = async () => {
    setRetrying(true);
    try {
      setInvitations(await shareApi.resendShareInvitations(result.shareId));
    } catch {
      // The summary stays as it was.
    } finally {
      setRetrying(false);
    }
  };
  return (
    <div className={styles.result}>
      <CheckCircle2 size={28} className={styles.success} aria-hidden />
      <strong>{sentToText(t, result.alreadyCompleted, invitations, props.recipientCount)}</strong>
      <div>{props.title}</div>
      {expiry && <div className={styles.muted}>{t.secureShare.expiresOn(expiry)}</div>}
      <p className={styles.muted}>{t.secureShare.trackInAnalyticsNote}</p>
      {failed > 0 && (
        <div className={styles.errorBanner} role="alert">
          <div>{t.secureShare.invitationsFailedCount(failed)}</div>
          <Button disabled={retrying} onClick={() => void retryFailed()}>
            {retrying ? t.secureShare.retryingInvitations : t.secureShare.retryFailedInvitations}
          </Button>
        </div>
      )}
    </div>
  );
}

type Done = { result: ShareResult; title: string; recipientCount: number };

type Props = {
  preselectedFolderId?: string;
  resumeTaskId?: string;
  onClose: () => void;
  onOpenAnalytics?: (shareId: string) => void;
};

/** Chooses folders of My Folders and shares them as a link or with chosen recipients. */
export function ShareDialog({
  preselectedFolderId,
  resumeTaskId,
  onClose,
  onOpenAnalytics,
}: Props) {
  const t = useDictionary();
  const folders = useLibraryStore((s) => s.folders);
  const clips = useLibraryStore((s) => s.clips);
  const [selected, setSelected] = useState<string[]>(() =>
    preselectedFolderId && folders.some((f) => f.id === preselectedFolderId)
      ? [preselectedFolderId]
      : [],
  );
  const [title, setTitle] = useState("");
  const [taskId, setTaskId] = useState<string | null>(resumeTaskId ?? null);
  const [done, setDone] = useState<Done | null>(null);
  const [choosingRecipients, setChoosingRecipients] = useState(false);
  const storeTask = useShareTaskStore((s) => s.task);
  const task = storeTask && storeTask.id === taskId ? storeTask : null;
  const working = task?.status === "working";
  const signInRequired = task?.status === "failed" && task.signInRequired === true;
  const resuming = resumeTaskId !== undefined && done === null;

  useEffect(() => {
    if (task?.status !== "ready" || !task.result) return;
    setDone({
      result: task.result,
      title: task.title,
      recipientCount: task.recipients?.length ?? 0,
    });
    setTaskId(null);
    useShareTaskStore.getState().dismissTask(task.id);
  }, [task]);

  const toggle = (id: string) => {
    setSelected((ids) => (ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id]));
    setTaskId(null);
  };

  const shareAsLink = () => {
    const id = taskId ?? crypto.randomUUID();
    setTaskId(id);
    void runShareTask({
      id,
      title: title.trim() || defaultShareTitle(selected, folders, t),
      folderIds: selected,
      mode: "link",
      backgrounded: true,
    });
    useSecureShareInfoPopupStore.getState().maybeShow();
    onClose();
  };

  const shareDirectly = (recipients: ShareRecipient[]) => {
    const id = taskId ?? crypto.randomUUID();
    setTaskId(id);
    void runShareTask({
      id,
      title: title.trim() || defaultShareTitle(selected, folders, t),
      folderIds: selected,
      mode: "direct",
      recipients,
      backgrounded: false,
    });
  };

  const retry = (failed: ShareTask) =>
    void runShareTask({
      id: failed.id,
      title: failed.title,
      folderIds: failed.folderIds,
      mode: failed.mode,
      recipients: failed.recipients,
      backgrounded: true,
    });

  const dismissTask = () => task && useShareTaskStore.getState().dismissTask(task.id);
  const guardedClose = () => !working && onClose();
  const videoCount = countSelectionClips(folders, clips, selected);

  let content;
  if (done) {
    content = (
      <>
        {done.result.mode === "direct" ? (
          <DirectResult {...done} />
        ) : (
          <LinkResult result={done.result} title={done.title} />
        )}
        <div className={styles.footer}>
          <Button
            disabled={!done.result.shareId || !onOpenAnalytics}
            onClick={() => onOpenAnalytics?.(done.result.shareId)}
          >
            {t.secureShare.openAnalytics}
          </Button>
          <Button variant="primary" onClick={onClose}>
            {t.secureShare.done}
          </Button>
        </div>
      </>
    );
  } else if (resuming) {
    content = (
      <>
        <strong>{task?.title ?? t.myFolders.shareDialogTitle}</strong>
        {task && <div className={styles.muted}>{task.summaryLabel}</div>}
        {task && <TaskBanner task={task} onSignedIn={dismissTask} />}
        <div className={styles.footer}>
          {working && task ? (
            <span className={styles.progress}>
              <Loader2 size={14} className={styles.spinner} aria-hidden />
              {stageText(task, t)}
            </span>
          ) : (
            <Button disabled={!task || signInRequired} onClick={() => task && retry(task)}>
              {t.secureShare.tryAgain}
            </Button>
          )}
          {!working && <Button onClick={onClose}>{t.common.close}</Button>}
        </div>
      </>
    );
  } else if (choosingRecipients) {
    content = (
      <ShareRecipientsPicker
        onBack={() => {
          setTaskId(null);
          setChoosingRecipients(false);
        }}
        onSend={shareDirectly}
        sending={working}
        sendDisabled={signInRequired}
        sendingStatusText={task ? stageText(task, t) : undefined}
        errorBanner={task && <TaskBanner task={task} onSignedIn={dismissTask} />}
      />
    );
  } else {
    const rows = flattenFolderTree(folders);
    content = (
      <>
        <input
          className={styles.input}
          placeholder={t.teamDashboard.shareTitlePlaceholder}
          maxLength={TITLE_LIMIT}
          value={title}
          onChange={(event) => setTitle(event.target.value.slice(0, TITLE_LIMIT))}
        />
        <ul className={styles.folders}>
          {rows.length === 0 && <li className={styles.muted}>{t.myFolders.noFoldersYetPeriod}</li>}
          {rows.map(({ folder, depth }) => {
            const count = countFolderClips(folders, clips, folder.id);
            const checked = selected.includes(folder.id);
            return (
              <li key={folder.id}>
                <button
                  type="button"
                  role="checkbox"
                  aria-checked={checked}
                  className={styles.folderRow}
                  style={{ paddingLeft: 8 + depth * 18 }}
                  onClick={() => toggle(folder.id)}
                >
                  {depth > 0 && <span className={styles.connector} aria-hidden />}
                  <span className={styles.check} data-checked={checked} aria-hidden>
                    {checked && <Check size={11} />}
                  </span>
                  <Folder size={14} aria-hidden />
                  {folder.name}
                  {count > 0 && ` ${t.teamDashboard.folderVideoCount(count)}`}
                </button>
              </li>
            );
          })}
        </ul>
        {task && <TaskBanner task={task} onSignedIn={dismissTask} />}
        <div className={styles.footer}>
          <span className={joinClassNames(styles.muted, styles.footerSummary)}>
            {selected.length === 0
              ? t.myFolders.noFoldersSelected
              : t.teamDashboard.foldersAndVideosSelected(selected.length, videoCount)}
          </span>
          {working && task ? (
            <span className={styles.progress}>
              <Loader2 size={14} className={styles.spinner} aria-hidden />
              {stageText(task, t)}
            </span>
          ) : (
            <span className={styles.footerActions}>
              <Button
                disabled={selected.length === 0 || signInRequired}
                onClick={() => setChoosingRecipients(true)}
              >
                {t.myFolders.shareToRecipients}
              </Button>
              <Button
                variant="primary"
                disabled={selected.length === 0 || signInRequired}
                onClick={shareAsLink}
              >
                {t.myFolders.shareSelected}
              </Button>
            </span>
          )}
        </div>
      </>
    );
  }

  return (
    <Modal
      title={t.myFolders.shareDialogTitle}
      closeLabel={working ? undefined : t.common.close}
      onClose={guardedClose}
    >
      <div className={styles.body}>{content}</div>
    </Modal>
  );
}

/** The one share dialog of the shell, fresh for every request. */
export function ShareDialogHost() {
  const request = useShareDialogStore((s) => s.request);
  const requestId = useShareDialogStore((s) => s.requestId);
  const close = useShareDialogStore((s) => s.close);
  if (request === null) return null;
  return (
    <ShareDialog
      key={requestId}
      preselectedFolderId={
        "preselectedFolderId" in request ? request.preselectedFolderId : undefined
      }
      resumeTaskId={"resumeTaskId" in request ? request.resumeTaskId : undefined}
      onClose={close}
      onOpenAnalytics={(shareId) => {
        close();
        useTeamDashboardStore.getState().open(shareId);
      }}
    />
  );
}
