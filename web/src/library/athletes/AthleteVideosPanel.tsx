import { useEffect, useRef, useState } from "react";
import { CircleX, Ellipsis, ListChecks, Trash2 } from "lucide-react";
import { useDictionary } from "../../i18n";
import { athleteFullName, formatDayLabel } from "../../base/format";
import { Button, IconButton } from "../../ui/Button";
import { Divider } from "../../ui/bits";
import { Popover } from "../../ui/Popover";
import { joinClassNames } from "../../ui/joinClassNames";
import { useAthleteStore } from "../../libraryData/athleteStore";
import { deleteLibraryClips } from "../clips/clipDeletion";
import { librarySelectionStore } from "../../libraryData/clipListStores";
import { groupClipsByDay } from "../../libraryData/clipRules";
import { SelectionBar } from "../clips/SelectionBar";
import { VirtualClipList } from "../clips/VirtualClipList";
import common from "../common/common.module.css";
import { useDismiss } from "../common/useDismiss";
import { useLibraryStore } from "../../libraryData/libraryStore";
import panel from "../sidebar/panels.module.css";

export function AthleteVideosPanel() {
  const t = useDictionary();
  const menuButtonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [view, setView] = useState<"root" | "confirmDeleteAll">("root");
  const [deleting, setDeleting] = useState(false);
  const activeId = useAthleteStore((s) => s.activeAthleteId);
  const athlete = useAthleteStore((s) => s.athletes.find((a) => a.id === s.activeAthleteId));
  const allClips = useLibraryStore((s) => s.clips);
  const isSelecting = librarySelectionStore((s) => s.isSelecting);

  const closeMenu = () => {
    setMenuOpen(false);
    setView("root");
  };
  useDismiss(menuOpen && !deleting, [menuButtonRef, menuRef], closeMenu);

  useEffect(() => {
    closeMenu();
    librarySelectionStore.getState().exitSelectionMode();
  }, [activeId]);

  if (!athlete) return null;
  const name = athleteFullName(athlete);
  const clips = allClips.filter((c) => c.athleteIds.includes(athlete.id));
  const groups = groupClipsByDay(clips, (time) => formatDayLabel(time));

  const deleteAll = async () => {
    setDeleting(true);
    try {
      await deleteLibraryClips(clips);
    } catch {
      // Clips that could not be deleted stay listed.
    }
    setDeleting(false);
    closeMenu();
  };

  return (
    <section className={panel.panel} aria-label={t.athlete.manageAthleteVideos(name)}>
      <header className={panel.header}>
        <h2 className={panel.heading}>{t.athlete.manageAthleteVideos(name)}</h2>
        <IconButton
          ref={menuButtonRef}
          size="sm"
          aria-label={t.library.libraryOptionsAria}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => (menuOpen ? closeMenu() : setMenuOpen(true))}
        >
          <Ellipsis size={16} />
        </IconButton>
      </header>
      <Popover anchorRef={menuButtonRef} open={menuOpen}>
        <div ref={menuRef} role="menu" className={common.menu}>
          {view === "root" ? (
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
            </>
          ) : (
            <div className={common.confirm}>
              <div className={common.confirmTitle}>{t.library.deleteAllVideosTitle}</div>
              <div className={common.confirmBody}>{t.library.deleteAthleteVideosBody(name)}</div>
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
        </div>
      </Popover>
      <SelectionBar clips={clips} selectionStore={librarySelectionStore} />
      {clips.length === 0 ? (
        <div className={panel.empty}>{t.athlete.noClipsForAthlete}</div>
      ) : (
        <VirtualClipList groups={groups} selectionStore={librarySelectionStore} />
      )}
    </section>
  );
}
