import { useEffect, useRef, useState } from "react";
import { CircleX, Ellipsis, ListChecks, Trash2 } from "lucide-react";
import { useDictionary } from "../../i18n";
import { formatDayLabel } from "../../base/format";
import { Button, IconButton } from "../../ui/Button";
import { Divider } from "../../ui/bits";
import { Popover } from "../../ui/Popover";
import { joinClassNames } from "../../ui/joinClassNames";
import { deleteClipsAtLocation } from "../clips/clipDeletion";
import { librarySelectionStore } from "../../libraryData/clipListStores";
import { groupClipsByDay, isClipAtLocation } from "../../libraryData/clipRules";
import { SelectionBar } from "../clips/SelectionBar";
import { VirtualClipList } from "../clips/VirtualClipList";
import common from "../common/common.module.css";
import { useDismiss } from "../common/useDismiss";
import { useLibraryStore } from "../../libraryData/libraryStore";
import type { LibraryLocation } from "../../libraryData/libraryTypes";
import panel from "./panels.module.css";

type View = "root" | "confirmDeleteAll" | "confirmDeleteFolder";

export function ManageLibraryPanel() {
  const t = useDictionary();
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [view, setView] = useState<View>("root");
  const [deleting, setDeleting] = useState(false);
  const allClips = useLibraryStore((s) => s.clips);
  const activePinFolderId = useLibraryStore((s) => s.activePinFolderId);
  const pinFolder = useLibraryStore((s) => s.pinFolders.find((p) => p.id === s.activePinFolderId));
  const deletePinFolder = useLibraryStore((s) => s.deletePinFolder);
  const isSelecting = librarySelectionStore((s) => s.isSelecting);

  const closeMenu = () => {
    setMenuOpen(false);
    setView("root");
  };
  useDismiss(menuOpen && !deleting, [buttonRef, menuRef], closeMenu);

  useEffect(() => {
    closeMenu();
    librarySelectionStore.getState().exitSelectionMode();
  }, [activePinFolderId]);

  const location: LibraryLocation = pinFolder
    ? { type: "pinFolder", id: pinFolder.id }
    : { type: "workspace" };
  const clips = allClips.filter((c) => isClipAtLocation(c, location));
  const groups = groupClipsByDay(clips, (time) => formatDayLabel(time));
  const placeName = pinFolder?.name ?? t.common.workspace;

  const deleteAll = async () => {
    setDeleting(true);
    try {
      await deleteClipsAtLocation(location);
    } catch {
      // Clips that could not be deleted stay listed.
    }
    setDeleting(false);
    closeMenu();
  };

  return (
    <section
      className={panel.panel}
      aria-label={t.library.manageWorkspace}
      data-testid="manage-library"
    >
      <header className={panel.header}>
        <h2 className={panel.heading}>
          {pinFolder ? t.library.manageFolder(pinFolder.name) : t.library.manageWorkspace}
        </h2>
        <IconButton
          ref={buttonRef}
          size="sm"
          aria-label={t.library.libraryOptionsAria}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => (menuOpen ? closeMenu() : setMenuOpen(true))}
        >
          <Ellipsis size={16} />
        </IconButton>
      </header>
      <Popover anchorRef={buttonRef} open={menuOpen}>
        <div ref={menuRef} role="menu" className={common.menu}>
          {view === "root" && (
            <>
              <button
                type="button"
                role="menuitem"
                className={common.menuItem}
                onClick={() => {
                  const selection = librarySelectionStore.getState();
                  if (selection.isSelecting) selection.exitSelectionMode();
                  else selection.enterSelectionMode();
                  closeMenu();
                }}
              >
                {isSelecting ? (
                  <CircleX size={14} aria-hidden />
                ) : (
                  <ListChecks size={14} aria-hidden />
                )}
                {isSelecting ? t.library.cancelSelection : t.library.selectClips}
              </button>
              <Divider />
              <button
                type="button"
                role="menuitem"
                className={joinClassNames(common.menuItem, common.danger)}
                onClick={() => setView("confirmDeleteAll")}
              >
                <Trash2 size={14} aria-hidden />
                {t.library.deleteAllVideosMenuItem}
              </button>
              {pinFolder && (
                <button
                  type="button"
                  role="menuitem"
                  className={joinClassNames(common.menuItem, common.danger)}
                  onClick={() => setView("confirmDeleteFolder")}
                >
                  <Trash2 size={14} aria-hidden />
                  {t.library.deleteFolderMenuItem}
                </button>
              )}
            </>
          )}
          {view === "confirmDeleteAll" && (
            <div className={common.confirm}>
              <div className={common.confirmTitle}>{t.library.deleteAllVideosTitle}</div>
              <div className={common.confirmBody}>{t.library.deleteAllVideosBody(placeName)}</div>
              <div className={common.confirmActions}>
                <Button size="sm" disabled={deleting} onClick={() => setView("root")}>
                  {t.common.cancel}
                </Button>
                <Button
                  size="sm"
                  variant="danger"
                  disabled={deleting}
                  onClick={() => void deleteAll()}
                >
                  {deleting ? t.common.deleting : t.library.deleteAll}
                </Button>
              </div>
            </div>
          )}
          {view === "confirmDeleteFolder" && pinFolder && (
            <div className={common.confirm}>
              <div className={common.confirmTitle}>
                {t.library.deleteFolderTitle(pinFolder.name)}
              </div>
              <div className={common.confirmBody}>
                {clips.length > 0
                  ? t.library.deleteFolderBodyWithContent(clips.length)
                  : t.library.deleteFolderBodyEmpty}
              </div>
              <div className={common.confirmActions}>
                <Button size="sm" onClick={() => setView("root")}>
                  {t.common.cancel}
                </Button>
                <Button
                  size="sm"
                  variant="danger"
                  onClick={() => {
                    closeMenu();
                    deletePinFolder(pinFolder.id);
                  }}
                >
                  {t.common.delete}
                </Button>
              </div>
            </div>
          )}
        </div>
      </Popover>
      <SelectionBar clips={clips} selectionStore={librarySelectionStore} />
      {clips.length === 0 ? (
        <div className={panel.empty}>{t.library.noClipsYet}</div>
      ) : (
        <VirtualClipList groups={groups} selectionStore={librarySelectionStore} />
      )}
    </section>
  );
}
