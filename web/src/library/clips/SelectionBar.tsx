import { useEffect, useRef, useState } from "react";
import { ChevronDown, Download, FolderInput, Trash2, X } from "lucide-react";
import { useDictionary } from "../../i18n";
import { Button, IconButton } from "../../ui/Button";
import { Popover } from "../../ui/Popover";
import common from "../common/common.module.css";
import { useDismiss } from "../common/useDismiss";
import { useExportStore } from "../../libraryData/exportStore";
import { useLibraryStore } from "../../libraryData/libraryStore";
import type { ClipItem, LibraryLocation } from "../../libraryData/libraryTypes";
import { deleteLibraryClips } from "./clipDeletion";
import {
  selectedListedClips,
  useMultiMoveStore,
  type SelectionStore,
} from "../../libraryData/clipListStores";
import { FolderPickerList, PinFolderPickerList } from "./FolderPickers";
import styles from "./SelectionBar.module.css";

export const SUMMARY_SHOWN_MS = 4000;
const DELETE_FAILED = "Some clips could not be deleted.";

/** True for `SUMMARY_SHOWN_MS` after `value` last changed to a non-null value. */
function useRecent(value: unknown): boolean {
  const [recent, setRecent] = useState(false);
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (value === null) return;
    setRecent(true);
    const timer = setTimeout(() => setRecent(false), SUMMARY_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [value]);
  return recent;
}

export function SelectionBar({
  clips,
  selectionStore,
}: {
  clips: ClipItem[];
  selectionStore: SelectionStore;
}) {
  const isSelecting = selectionStore((s) => s.isSelecting);
  if (!isSelecting) return null;
  return <ActiveSelectionBar clips={clips} selectionStore={selectionStore} />;
}

function ActiveSelectionBar({
  clips,
  selectionStore,
}: {
  clips: ClipItem[];
  selectionStore: SelectionStore;
}) {
  const t = useDictionary();
  const barRef = useRef<HTMLDivElement>(null);
  const moveRef = useRef<HTMLButtonElement>(null);
  const moveMenuRef = useRef<HTMLDivElement>(null);
  const deleteRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLDivElement>(null);
  const [moveOpen, setMoveOpen] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  // The delete confirmation is kept inside the sidebar.
  const sidebarRef = useRef<HTMLElement | null>(null);
  useEffect(() => {
    sidebarRef.current = barRef.current?.closest("aside") ?? null;
  });
  const selectedIds = selectionStore((s) => s.selectedIds);
  const exitSelectionMode = selectionStore((s) => s.exitSelectionMode);
  const folders = useLibraryStore((s) => s.folders);
  const pinFolders = useLibraryStore((s) => s.pinFolders);
  const exportStatus = useExportStore((s) => s.status);
  const current = useExportStore((s) => s.current);
  const total = useExportStore((s) => s.total);
  const exportSummary = useExportStore((s) => s.lastSummary);
  const exportSelected = useExportStore((s) => s.exportSelected);
  const moveSummary = useMultiMoveStore((s) => s.lastSummary);
  const moveSelected = useMultiMoveStore((s) => s.moveSelected);
  const exportRecent = useRecent(exportSummary);
  const moveRecent = useRecent(moveSummary);

  useDismiss(moveOpen, [moveRef, moveMenuRef], () => setMoveOpen(false));
  useDismiss(confirmOpen && !deleting, [deleteRef, confirmRef], () => setConfirmOpen(false));

  const selected = selectedListedClips(clips, selectedIds);

  const move = (target: LibraryLocation, label: string) => {
    moveSelected(selected, target, label);
    setMoveOpen(false);
  };

  const remove = async () => {
    setDeleting(true);
    setFailure(null);
    try {
      await deleteLibraryClips(selected);
      exitSelectionMode();
      setConfirmOpen(false);
    } catch (error) {
      // Clips deleted before the failure are gone from the list; the rest stay selected.
      setFailure(typeof error === "string" && error.trim() !== "" ? error : DELETE_FAILED);
    } finally {
      setDeleting(false);
    }
  };

  let right: React.ReactNode = null;
  if (exportStatus === "exporting") {
    right = <span className={styles.status}>{t.library.exportingProgress(current, total)}</span>;
  } else if (exportRecent && exportSummary) {
    right = (
      <span className={styles.status}>
        {t.library.exportedSummary(exportSummary.succeeded, exportSummary.failed)}
      </span>
    );
  } else if (moveRecent && moveSummary) {
    right = (
      <span className={styles.status}>
        {t.library.movedSummary(moveSummary.count, moveSummary.destinationLabel)}
      </span>
    );
  } else if (selected.length >= 2) {
    right = (
      <div className={styles.actions}>
        <button
          ref={moveRef}
          type="button"
          className={styles.action}
          aria-label={t.library.moveToFolder}
          title={t.library.moveToFolder}
          aria-haspopup="menu"
          aria-expanded={moveOpen}
          onClick={() => setMoveOpen(!moveOpen)}
        >
          <FolderInput size={14} aria-hidden />
          <ChevronDown size={12} aria-hidden />
        </button>
        <IconButton
          size="sm"
          aria-label={t.library.exportSelectedVideos}
          title={t.library.exportSelectedVideos}
          onClick={() => void exportSelected(selected)}
        >
          <Download size={14} />
        </IconButton>
        <IconButton
          ref={deleteRef}
          size="sm"
          aria-label={t.library.deleteSelectedVideos}
          title={t.library.deleteSelectedVideos}
          onClick={() => setConfirmOpen(!confirmOpen)}
        >
          <Trash2 size={14} />
        </IconButton>
      </div>
    );
  }

  return (
    <div ref={barRef} className={styles.bar} data-testid="selection-bar">
      <IconButton size="sm" aria-label={t.library.cancelSelection} onClick={exitSelectionMode}>
        <X size={14} />
      </IconButton>
      <span className={styles.count}>{t.library.selectedCount(selected.length)}</span>
      <div className={styles.right}>{right}</div>
      <Popover anchorRef={moveRef} open={moveOpen}>
        <div ref={moveMenuRef} role="menu" className={common.menu}>
          <button
            type="button"
            role="menuitem"
            className={common.menuItem}
            onClick={() => move({ type: "workspace" }, t.common.workspace)}
          >
            {t.common.workspace}
          </button>
          {pinFolders.length > 0 && (
            <>
              <div className={common.menuHeading}>{t.common.pinFolders}</div>
              <PinFolderPickerList
                pinFolders={pinFolders}
                onSelect={(id) =>
                  move(
                    { type: "pinFolder", id },
                    pinFolders.find((p) => p.id === id)?.name ?? t.library.pinFolderContext,
                  )
                }
              />
            </>
          )}
          {folders.length > 0 && (
            <>
              <div className={common.menuHeading}>{t.common.myFolders}</div>
              <FolderPickerList
                folders={folders}
                onSelect={(id) =>
                  move(
                    { type: "myFolder", id },
                    folders.find((f) => f.id === id)?.name ?? t.common.myFolders,
                  )
                }
              />
            </>
          )}
        </div>
      </Popover>
      <Popover anchorRef={deleteRef} open={confirmOpen} boundaryRef={sidebarRef}>
        <div
          ref={confirmRef}
          role="dialog"
          aria-label={t.library.deleteSelectedVideosTitle}
          className={common.menu}
        >
          <div className={common.confirm}>
            <div className={common.confirmTitle}>{t.library.deleteSelectedVideosTitle}</div>
            {failure && <div className={common.errorLine}>{failure}</div>}
            <div className={common.confirmActions}>
              <Button size="sm" disabled={deleting} onClick={() => setConfirmOpen(false)}>
                {t.common.cancel}
              </Button>
              <Button size="sm" variant="danger" disabled={deleting} onClick={() => void remove()}>
                {deleting ? t.common.deleting : t.common.delete}
              </Button>
            </div>
          </div>
        </div>
      </Popover>
    </div>
  );
}
