import { useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { ChevronDown, Ellipsis, Pencil, Trash2, UserPlus } from "lucide-react";
import { useDictionary } from "../../i18n";
import { Avatar } from "../../ui/Avatar";
import { athleteFullName } from "../../base/format";
import { Button, IconButton } from "../../ui/Button";
import { Divider, ShirtNumberBadge } from "../../ui/bits";
import { Popover } from "../../ui/Popover";
import { joinClassNames } from "../../ui/joinClassNames";
import { useAthleteEditorStore, useAthleteStore } from "../../libraryData/athleteStore";
import common from "../common/common.module.css";
import { useDismiss } from "../common/useDismiss";
import { measureAthleteList } from "./athleteListHeight";
import { AthleteRowBody, GroupedAthleteRows } from "./GroupedAthleteRows";
import styles from "./athletes.module.css";

export function AthleteSelector() {
  const t = useDictionary();
  const triggerRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const optionRefs = useRef(new Map<string, HTMLButtonElement>());
  const [open, setOpen] = useState(false);
  const [limit, setLimit] = useState<number | null>(null);
  const [measured, setMeasured] = useState(false);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [menuView, setMenuView] = useState<"root" | "confirmDelete">("root");
  const athletes = useAthleteStore((s) => s.athletes);
  const selectedId = useAthleteStore((s) => s.selectedAthleteId);
  const activeId = useAthleteStore((s) => s.activeAthleteId);
  const selectAndActivate = useAthleteStore((s) => s.selectAndActivateAthlete);
  const deleteAthlete = useAthleteStore((s) => s.deleteAthlete);
  const openForCreate = useAthleteEditorStore((s) => s.openForCreate);
  const openForEdit = useAthleteEditorStore((s) => s.openForEdit);
  const selected = athletes.find((a) => a.id === selectedId);

  const closeAll = () => {
    setOpen(false);
    setMenuFor(null);
    setMenuView("root");
  };
  useDismiss(open || menuFor !== null, [triggerRef, listRef, menuRef], closeAll, { escape: false });

  useLayoutEffect(() => {
    if (!open) {
      setMeasured(false);
      setLimit(null);
      return;
    }
    if (measured || !listRef.current) return;
    setLimit(measureAthleteList(listRef.current, window.innerHeight));
    setMeasured(true);
  });

  if (!selected) {
    return (
      <Button size="sm" className={styles.createButton} onClick={() => openForCreate()}>
        <UserPlus size={14} aria-hidden />
        {t.athlete.createNewAthlete}
      </Button>
    );
  }

  const choose = (id: string) => {
    selectAndActivate(id);
    closeAll();
  };
  const onRowKey = (event: KeyboardEvent, id: string) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      choose(id);
    }
  };
  const menuAthlete = athletes.find((a) => a.id === menuFor);
  const menuAnchor = { current: menuFor ? (optionRefs.current.get(menuFor) ?? null) : null };

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        className={joinClassNames(styles.trigger, activeId === selectedId && styles.triggerActive)}
        aria-label={t.athlete.selectAthleteAria}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => (open ? closeAll() : setOpen(true))}
      >
        <Avatar name={athleteFullName(selected)} imageUrl={selected.photoUrl} size={20} />
        <span className={styles.triggerName}>{athleteFullName(selected)}</span>
        {selected.shirtNumber !== "" && (
          <span className={styles.triggerNumber}>{selected.shirtNumber}</span>
        )}
        <ChevronDown size={14} aria-hidden />
      </button>
      <Popover anchorRef={triggerRef} open={open} align="center">
        <div
          className={joinClassNames(
            styles.surface,
            styles.selectorList,
            !measured && styles.measuring,
          )}
        >
          <div
            ref={listRef}
            role="listbox"
            aria-label={t.athlete.athleteListAria}
            className={styles.listBody}
            style={{
              maxHeight: limit ?? undefined,
              overflowY: limit !== null ? "auto" : undefined,
            }}
          >
            <GroupedAthleteRows
              athletes={athletes}
              renderRow={(a, star) => (
                <div
                  key={a.id}
                  role="option"
                  tabIndex={0}
                  aria-selected={a.id === selectedId}
                  data-athlete-row
                  className={joinClassNames(
                    styles.athleteRow,
                    a.id === selectedId && styles.rowSelected,
                  )}
                  onClick={() => choose(a.id)}
                  onKeyDown={(e) => onRowKey(e, a.id)}
                >
                  <AthleteRowBody athlete={a} favoriteStar={star} avatarSize={28} />
                  <span
                    className={styles.rowEnd}
                    onClick={(e) => e.stopPropagation()}
                    onPointerDown={(e) => e.stopPropagation()}
                    onKeyDown={(e) => e.stopPropagation()}
                  >
                    <ShirtNumberBadge shirtNumber={a.shirtNumber} />
                    <IconButton
                      ref={(el) => {
                        if (el) optionRefs.current.set(a.id, el);
                        else optionRefs.current.delete(a.id);
                      }}
                      size="sm"
                      aria-label={t.athlete.athleteOptionsAria}
                      aria-haspopup="menu"
                      aria-expanded={menuFor === a.id}
                      onClick={() => {
                        setMenuView("root");
                        setMenuFor(menuFor === a.id ? null : a.id);
                      }}
                    >
                      <Ellipsis size={14} />
                    </IconButton>
                  </span>
                </div>
              )}
            />
          </div>
          <Divider />
          <button
            type="button"
            className={styles.actionRow}
            onClick={() => {
              closeAll();
              openForCreate();
            }}
          >
            <UserPlus size={14} aria-hidden />
            {t.athlete.createNewAthlete}
          </button>
        </div>
      </Popover>
      {menuAthlete && (
        <Popover key={menuAthlete.id} anchorRef={menuAnchor} open>
          <div ref={menuRef} role="menu" className={common.menu}>
            {menuView === "root" ? (
              <>
                <button
                  type="button"
                  role="menuitem"
                  className={common.menuItem}
                  onClick={() => {
                    closeAll();
                    openForEdit(menuAthlete.id);
                  }}
                >
                  <Pencil size={14} aria-hidden />
                  {t.athlete.editAthlete}
                </button>
                <button
                  type="button"
                  role="menuitem"
                  className={joinClassNames(common.menuItem, common.danger)}
                  onClick={() => setMenuView("confirmDelete")}
                >
                  <Trash2 size={14} aria-hidden />
                  {t.athlete.deleteAthlete}
                </button>
              </>
            ) : (
              <div className={common.confirm}>
                <div className={common.confirmTitle}>{t.athlete.deleteAthleteConfirmTitle}</div>
                <div className={common.confirmBody}>
                  {t.athlete.deleteAthleteConfirmBody(athleteFullName(menuAthlete))}
                </div>
                <div className={common.confirmActions}>
                  <Button size="sm" onClick={() => setMenuView("root")}>
                    {t.common.cancel}
                  </Button>
                  <Button
                    size="sm"
                    variant="danger"
                    onClick={() => {
                      deleteAthlete(menuAthlete.id);
                      setMenuFor(null);
                      setMenuView("root");
                    }}
                  >
                    {t.common.delete}
                  </Button>
                </div>
              </div>
            )}
          </div>
        </Popover>
      )}
    </>
  );
}
