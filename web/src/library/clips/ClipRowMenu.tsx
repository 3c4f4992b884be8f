import { useRef, useState, type RefObject } from "react";
import {
  ChevronLeft,
  Download,
  Folder,
  LayoutGrid,
  Pencil,
  Pin,
  Share2,
  Trash2,
  UserPlus,
} from "lucide-react";
import { useDictionary } from "../../i18n";
import { Button } from "../../ui/Button";
import { Divider } from "../../ui/bits";
import { Popover } from "../../ui/Popover";
import { joinClassNames } from "../../ui/joinClassNames";
import common from "../common/common.module.css";
import { useDismiss } from "../common/useDismiss";
import { useLibraryStore } from "../../libraryData/libraryStore";
import type { ClipItem } from "../../libraryData/libraryTypes";
import { deleteLibraryClip } from "./clipDeletion";
import { FolderPickerList, PinFolderPickerList } from "./FolderPickers";
import type { useClipExport } from "./useClipExport";

type View = "root" | "pinFolders" | "folders" | "confirmDelete";

export function ClipRowMenu({
  clip,
  anchorRef,
  onClose,
  onRename,
  onAddAthlete,
  exporter,
}: {
  clip: ClipItem;
  anchorRef: RefObject<HTMLElement | null>;
  onClose: () => void;
  onRename: () => void;
  onAddAthlete: () => void;
  exporter: ReturnType<typeof useClipExport>;
}) {
  const t = useDictionary();
  const [view, setView] = useState<View>("root");
  const [deleting, setDeleting] = useState(false);
  const folders = useLibraryStore((s) => s.folders);
  const pinFolders = useLibraryStore((s) => s.pinFolders);
  const moveClipToLocation = useLibraryStore((s) => s.moveClipToLocation);
  const menuRef = useRef<HTMLDivElement>(null);
  useDismiss(true, [anchorRef, menuRef], onClose, { scroll: true });

  const back = (
    <button type="button" className={common.menuBack} onClick={() => setView("root")}>
      <ChevronLeft size={14} aria-hidden />
      {t.common.back}
    </button>
  );

  const remove = async () => {
    setDeleting(true);
    try {
      await deleteLibraryClip(clip.id);
    } catch {
      // The clip stays listed; the menu closes either way.
    }
    setDeleting(false);
    onClose();
  };

  const exportLabel =
    exporter.state === "exporting"
      ? t.library.exporting
      : exporter.state === "exported"
        ? t.library.exported
        : t.library.exportVideo;

  return (
    <Popover anchorRef={anchorRef} open>
      <div ref={menuRef} role="menu" aria-label={t.library.clipOptionsAria} className={common.menu}>
        {view === "root" && (
          <>
            <button type="button" role="menuitem" className={common.menuItem} onClick={onRename}>
              <Pencil size={14} aria-hidden />
              {t.common.rename}
            </button>
            <button
              type="button"
              role="menuitem"
              className={common.menuItem}
              onClick={onAddAthlete}
            >
              <UserPlus size={14} aria-hidden />
              {t.library.addAthleteToClipMenuItem}
            </button>
            <button
              type="button"
              role="menuitem"
              className={common.menuItem}
              onClick={() => setView("pinFolders")}
            >
              <Pin size={14} aria-hidden />
              {t.library.moveToPinFolder}
            </button>
            <button
              type="button"
              role="menuitem"
              className={common.menuItem}
              onClick={() => setView("folders")}
            >
              <Folder size={14} aria-hidden />
              {t.library.moveToFolder}
            </button>
            <button
              type="button"
              role="menuitem"
              className={common.menuItem}
              disabled={clip.locationType === "workspace"}
              onClick={() => {
                moveClipToLocation(clip.id, { type: "workspace" });
                onClose();
              }}
            >
              <LayoutGrid size={14} aria-hidden />
              {t.library.moveToWorkspace}
            </button>
            <button
              type="button"
              role="menuitem"
              className={common.menuItem}
              disabled={exporter.state !== "idle"}
              onClick={() => void exporter.start()}
            >
              <Download size={14} aria-hidden />
              {exportLabel}
            </button>
            {exporter.error && <div className={common.errorLine}>{exporter.error}</div>}
            <button type="button" role="menuitem" className={common.menuItem} disabled>
              <Share2 size={14} aria-hidden />
              {t.library.shareVideo}
            </button>
            <Divider />
            <button
              type="button"
              role="menuitem"
              className={joinClassNames(common.menuItem, common.danger)}
              onClick={() => setView("confirmDelete")}
            >
              <Trash2 size={14} aria-hidden />
              {t.library.deleteClipMenuItem}
            </button>
          </>
        )}
        {view === "pinFolders" && (
          <>
            {back}
            <PinFolderPickerList
              pinFolders={pinFolders}
              isDisabled={(id) => clip.locationType === "pinFolder" && clip.locationId === id}
              onSelect={(id) => {
                moveClipToLocation(clip.id, { type: "pinFolder", id });
                onClose();
              }}
            />
          </>
        )}
        {view === "folders" && (
          <>
            {back}
            <FolderPickerList
              folders={folders}
              isDisabled={(id) => clip.locationType === "myFolder" && clip.locationId === id}
              onSelect={(id) => {
                moveClipToLocation(clip.id, { type: "myFolder", id });
                onClose();
              }}
            />
          </>
        )}
        {view === "confirmDelete" && (
          <div className={common.confirm}>
            <div className={common.confirmTitle}>{t.library.deleteClipTitle}</div>
            <div className={common.confirmBody}>{t.library.deleteClipBody}</div>
            <div className={common.confirmActions}>
              <Button size="sm" disabled={deleting} onClick={() => setView("root")}>
                {t.common.cancel}
              </Button>
              <Button size="sm" variant="danger" disabled={deleting} onClick={() => void remove()}>
                {deleting ? t.common.deleting : t.common.delete}
              </Button>
            </div>
          </div>
        )}
      </div>
    </Popover>
  );
}
