import { useEffect, useRef, useState, type RefObject } from "react";
import { Check, Plus, UserPlus } from "lucide-react";
import { useDictionary } from "../../i18n";
import { Avatar } from "../../ui/Avatar";
import { athleteFullName } from "../../base/format";
import { Button } from "../../ui/Button";
import { Divider, ShirtNumberBadge } from "../../ui/bits";
import { Popover } from "../../ui/Popover";
import { joinClassNames } from "../../ui/joinClassNames";
import { useAthleteEditorStore, useAthleteStore } from "../../libraryData/athleteStore";
import { useDismiss } from "../common/useDismiss";
import { useLibraryStore } from "../../libraryData/libraryStore";
import type { ClipItem } from "../../libraryData/libraryTypes";
import { AthleteSwipeRow } from "./AthleteSwipeRow";
import styles from "./athletes.module.css";

export function ClipAthletesPopover({
  clip,
  anchorRef,
  open,
  onClose,
  initialView,
}: {
  clip: Pick<ClipItem, "id" | "athleteIds">;
  anchorRef: RefObject<HTMLElement | null>;
  open: boolean;
  onClose: () => void;
  initialView: "list" | "select";
}) {
  const t = useDictionary();
  const contentRef = useRef<HTMLDivElement>(null);
  const athletes = useAthleteStore((s) => s.athletes);
  const setClipAthletes = useLibraryStore((s) => s.setClipAthletes);
  const openForCreate = useAthleteEditorStore((s) => s.openForCreate);
  const [view, setView] = useState(initialView);
  const [pending, setPending] = useState<string[]>(clip.athleteIds);
  const [openRow, setOpenRow] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setView(initialView);
    setPending(clip.athleteIds);
    setOpenRow(null);
    // A new opening, view or clip starts afresh; athlete changes of the same clip do not.
  }, [open, initialView, clip.id]);

  useDismiss(open, [contentRef, anchorRef], onClose, { escape: false });

  const onClip = athletes.filter((a) => clip.athleteIds.includes(a.id));

  const remove = (athleteId: string) => {
    setClipAthletes(
      clip.id,
      clip.athleteIds.filter((id) => id !== athleteId),
    );
    setOpenRow(null);
    if (clip.athleteIds.length === 1) onClose();
  };

  const togglePending = (athleteId: string) =>
    setPending((ids) =>
      ids.includes(athleteId) ? ids.filter((id) => id !== athleteId) : [...ids, athleteId],
    );

  const apply = () => {
    setClipAthletes(clip.id, pending);
    if (initialView === "list") setView("list");
    else onClose();
  };

  return (
    <Popover anchorRef={anchorRef} open={open}>
      <div
        ref={contentRef}
        role="dialog"
        aria-label={t.library.clipAthletesAria}
        className={joinClassNames(styles.surface, styles.clipPopover)}
      >
        {view === "list" ? (
          <>
            <div className={styles.heading}>{t.library.athletesOnClip}</div>
            <div className={joinClassNames(styles.rows, onClip.length > 8 && styles.rowsScroll)}>
              {onClip.map((a) => (
                <AthleteSwipeRow
                  key={a.id}
                  athlete={{
                    id: a.id,
                    name: athleteFullName(a),
                    position: a.position,
                    shirtNumber: a.shirtNumber,
                    photoUrl: a.photoUrl,
                  }}
                  isOpen={openRow === a.id}
                  onOpen={() => setOpenRow(a.id)}
                  onClose={() => setOpenRow((id) => (id === a.id ? null : id))}
                  onRemove={() => remove(a.id)}
                  removeLabel={t.common.delete}
                />
              ))}
            </div>
            <Divider />
            <button type="button" className={styles.actionRow} onClick={() => setView("select")}>
              <Plus size={14} aria-hidden />
              {t.library.addAnotherAthlete}
            </button>
          </>
        ) : (
          <>
            <div className={styles.heading}>{t.athlete.athleteListAria}</div>
            {athletes.length === 0 ? (
              <div className={styles.empty}>{t.athlete.noAthletesYet}</div>
            ) : (
              <div
                role="listbox"
                aria-multiselectable="true"
                aria-label={t.athlete.athleteListAria}
                className={joinClassNames(styles.rows, athletes.length > 8 && styles.rowsScroll)}
              >
                {athletes.map((a) => {
                  const checked = pending.includes(a.id);
                  return (
                    <button
                      key={a.id}
                      type="button"
                      role="option"
                      aria-selected={checked}
                      className={styles.athleteRow}
                      onClick={() => togglePending(a.id)}
                    >
                      <span
                        className={joinClassNames(styles.checkBox, checked && styles.checkBoxOn)}
                        aria-hidden
                      >
                        {checked && <Check size={11} strokeWidth={3} />}
                      </span>
                      <Avatar name={athleteFullName(a)} imageUrl={a.photoUrl} size={28} />
                      <span className={styles.rowText}>
                        <span className={styles.rowName}>{athleteFullName(a)}</span>
                        {a.position !== "" && (
                          <span className={styles.rowPosition}>{a.position}</span>
                        )}
                      </span>
                      <ShirtNumberBadge shirtNumber={a.shirtNumber} />
                    </button>
                  );
                })}
              </div>
            )}
            <Divider />
            <button
              type="button"
              className={styles.actionRow}
              onClick={() => {
                onClose();
                openForCreate();
              }}
            >
              <UserPlus size={14} aria-hidden />
              {t.athlete.createNewAthlete}
            </button>
            <div className={styles.buttonRow}>
              {initialView === "list" && (
                <Button size="sm" onClick={() => setView("list")}>
                  {t.common.cancel}
                </Button>
              )}
              <Button size="sm" variant="primary" onClick={apply}>
                {t.library.applyAthletes}
              </Button>
            </div>
          </>
        )}
      </div>
    </Popover>
  );
}
