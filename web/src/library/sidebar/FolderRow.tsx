import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { ChevronRight, Ellipsis, Folder, Pencil, Trash2 } from "lucide-react";
import { useDictionary } from "../../i18n";
import { Button } from "../../ui/Button";
import { Divider } from "../../ui/bits";
import { Popover } from "../../ui/Popover";
import { joinClassNames } from "../../ui/joinClassNames";
import { sameDropTarget, useClipDragStore } from "../../libraryData/clipListStores";
import common from "../common/common.module.css";
import { InlineNameField } from "../common/InlineNameField";
import { useDismiss } from "../common/useDismiss";
import { isFolderInSubtree } from "../../libraryData/folderTree";
import { useLibraryStore } from "../../libraryData/libraryStore";
import type { FolderRecord } from "../../libraryData/libraryTypes";
import { DRAG_THRESHOLD_PX, folderDropAction, folderDropZone } from "./sidebarRules";
import { useFolderDragStore } from "./sidebarStores";
import styles from "./FolderRow.module.css";

export const DOUBLE_CLICK_MS = 250;

type Press = { pointerId: number; startX: number; startY: number; dragging: boolean };

export function FolderRow({
  folder,
  onOpen,
  onShareFolder,
}: {
  folder: FolderRecord;
  onOpen: () => void;
  onShareFolder?: (folderId: string) => void;
}) {
  const t = useDictionary();
  const optionsRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const press = useRef<Press | null>(null);
  const swallowClick = useRef(false);
  const [renaming, setRenaming] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const folders = useLibraryStore((s) => s.folders);
  const clips = useLibraryStore((s) => s.clips);
  const renameFolder = useLibraryStore((s) => s.renameFolder);
  const deleteFolder = useLibraryStore((s) => s.deleteFolder);
  const clipHover = useClipDragStore((s) =>
    sameDropTarget(s.hoveredTarget, { type: "folder", id: folder.id }),
  );
  const dragging = useFolderDragStore((s) => s.draggingFolderId === folder.id);
  const hoverZone = useFolderDragStore((s) => (s.hoverFolderId === folder.id ? s.hoverZone : null));

  const closeMenu = () => {
    setMenuOpen(false);
    setConfirming(false);
  };
  useDismiss(menuOpen, [optionsRef, menuRef], closeMenu);

  const subtreeClips = clips.filter(
    (c) =>
      c.locationType === "myFolder" &&
      c.locationId !== null &&
      isFolderInSubtree(folders, folder.id, c.locationId),
  ).length;
  const holdsDirectly =
    clips.some((c) => c.locationType === "myFolder" && c.locationId === folder.id) ||
    folders.some((f) => f.parentId === folder.id);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.pointerType === "mouse" && event.button !== 0) return;
    // A drag released elsewhere may have had no click to swallow.
    swallowClick.current = false;
    press.current = {
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      dragging: false,
    };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const p = press.current;
    if (!p || p.pointerId !== event.pointerId) return;
    const store = useFolderDragStore.getState();
    if (!p.dragging) {
      const far =
        Math.abs(event.clientX - p.startX) >= DRAG_THRESHOLD_PX ||
        Math.abs(event.clientY - p.startY) >= DRAG_THRESHOLD_PX;
      if (!far) return;
      p.dragging = true;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      store.startDrag(folder.id);
    }
    const row = document
      .elementFromPoint(event.clientX, event.clientY)
      ?.closest<HTMLElement>("[data-folder-reorder-nest]");
    const overId = row?.getAttribute("data-folder-reorder-nest");
    if (!row || !overId || overId === folder.id) {
      store.setHover(null, null);
      return;
    }
    const over = folders.find((f) => f.id === overId);
    if (over && over.parentId === folder.parentId) {
      const box = row.getBoundingClientRect();
      store.setHover(overId, folderDropZone(event.clientY, box.top, box.height));
    } else {
      store.setHover(overId, "nest");
    }
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const p = press.current;
    if (!p || p.pointerId !== event.pointerId) return;
    press.current = null;
    if (!p.dragging) return;
    swallowClick.current = true;
    const { hoverFolderId, hoverZone: zone, endDrag } = useFolderDragStore.getState();
    endDrag();
    if (!hoverFolderId || !zone) return;
    const action = folderDropAction(folders, folder.id, hoverFolderId, zone);
    const store = useLibraryStore.getState();
    if (action?.kind === "nest") store.moveFolderInto(action.folderId, action.parentId);
    else if (action?.kind === "reorder") store.reorderFolder(action.folderId, action.index);
  };

  // A click opens the folder only once a double-click can no longer follow: opening at
  // once would replace the row before its double-click could start the rename.
  const openTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (openTimer.current !== null) clearTimeout(openTimer.current);
    },
    [],
  );
  const activate = () => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    if (openTimer.current !== null) clearTimeout(openTimer.current);
    openTimer.current = setTimeout(() => {
      openTimer.current = null;
      onOpen();
    }, DOUBLE_CLICK_MS);
  };
  const startRename = () => {
    if (openTimer.current !== null) clearTimeout(openTimer.current);
    openTimer.current = null;
    setRenaming(true);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen();
    }
  };

  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={folder.name}
      className={joinClassNames(
        styles.row,
        clipHover && styles.clipHover,
        dragging && styles.lifted,
        hoverZone === "nest" && styles.nest,
        hoverZone === "before" && styles.before,
        hoverZone === "after" && styles.after,
      )}
      data-clip-drop-folder={folder.id}
      data-folder-reorder-nest={folder.id}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onClick={activate}
      onKeyDown={onKeyDown}
      onDoubleClick={startRename}
    >
      <Folder size={15} className={styles.icon} aria-hidden />
      {renaming ? (
        <InlineNameField
          initialValue={folder.name}
          ariaLabel={t.myFolders.folderNameAria}
          onCommit={(name) => renameFolder(folder.id, name)}
          onDone={() => setRenaming(false)}
        />
      ) : (
        <span className={styles.name}>
          {folder.name}
          {subtreeClips > 0 && <span className={styles.count}> ({subtreeClips})</span>}
        </span>
      )}
      <ChevronRight size={14} className={styles.chevron} aria-hidden />
      <button
        ref={optionsRef}
        type="button"
        className={styles.options}
        aria-label={t.myFolders.folderOptionsAria}
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        onPointerDown={(e) => e.stopPropagation()}
        onDoubleClick={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          if (menuOpen) closeMenu();
          else setMenuOpen(true);
        }}
      >
        <Ellipsis size={15} aria-hidden />
      </button>
      <Popover anchorRef={optionsRef} open={menuOpen}>
        <div
          ref={menuRef}
          role="menu"
          className={common.menu}
          onClick={(e) => e.stopPropagation()}
          onDoubleClick={(e) => e.stopPropagation()}
        >
          {confirming ? (
            <div className={common.confirm}>
              <div className={common.confirmTitle}>{t.library.deleteFolderTitle(folder.name)}</div>
              <div className={common.confirmBody}>
                {holdsDirectly
                  ? t.myFolders.deleteFolderBodyWithContent(subtreeClips)
                  : t.myFolders.thisFolderIsEmpty}
              </div>
              <div className={common.confirmActions}>
                <Button size="sm" onClick={() => setConfirming(false)}>
                  {t.common.cancel}
                </Button>
                <Button
                  size="sm"
                  variant="danger"
                  onClick={() => {
                    closeMenu();
                    deleteFolder(folder.id);
                  }}
                >
                  {t.common.delete}
                </Button>
              </div>
            </div>
          ) : (
            <>
              <button
                type="button"
                role="menuitem"
                className={common.menuItem}
                onClick={() => {
                  closeMenu();
                  setRenaming(true);
                }}
              >
                <Pencil size={14} aria-hidden />
                {t.common.rename}
              </button>
              {onShareFolder && (
                <button
                  type="button"
                  role="menuitem"
                  className={common.menuItem}
                  onClick={() => {
                    closeMenu();
                    onShareFolder(folder.id);
                  }}
                >
                  {t.myFolders.shareFolderMenuItem}
                </button>
              )}
              <Divider />
              <button
                type="button"
                role="menuitem"
                className={joinClassNames(common.menuItem, common.danger)}
                onClick={() => setConfirming(true)}
              >
                <Trash2 size={14} aria-hidden />
                {t.library.deleteFolderMenuItem}
              </button>
            </>
          )}
        </div>
      </Popover>
    </div>
  );
}
