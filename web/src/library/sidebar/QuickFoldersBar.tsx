import { useLayoutEffect, useRef, useState, type PointerEvent } from "react";
import { ChevronDown, FolderPlus, Plus } from "lucide-react";
import { useDictionary } from "../../i18n";
import { Divider } from "../../ui/bits";
import { Popover } from "../../ui/Popover";
import { AthleteSelector } from "../athletes/AthleteSelector";
import { useAthleteStore } from "../../libraryData/athleteStore";
import { sameDropTarget, useClipDragStore } from "../../libraryData/clipListStores";
import common from "../common/common.module.css";
import { InlineNameField } from "../common/InlineNameField";
import { useDismiss } from "../common/useDismiss";
import { useLibraryStore } from "../../libraryData/libraryStore";
import type { PinFolderRecord } from "../../libraryData/libraryTypes";
import { PinFolderPill } from "./PinFolderPill";
import {
  countVisiblePills,
  DRAG_THRESHOLD_PX,
  PILL_GAP_PX,
  reorderWorkingOrder,
} from "./sidebarRules";
import styles from "./QuickFoldersBar.module.css";
import { TeamDashboardButton } from "../../share/analytics/TeamDashboardModal";
import { ShareProgressCard } from "../../share/ShareProgressCard";

type PillDrag = {
  id: string;
  pointerId: number;
  startX: number;
  startY: number;
  order: string[] | null;
};

function pillLabel(pin: PinFolderRecord, count: number): string {
  return count > 0 ? `${pin.name} (${count})` : pin.name;
}

export function QuickFoldersBar() {
  const t = useDictionary();
  const rowRef = useRef<HTMLDivElement>(null);
  const probeRef = useRef<HTMLDivElement>(null);
  const trailingRef = useRef<HTMLDivElement>(null);
  const statusRef = useRef<HTMLDivElement>(null);
  const overflowRef = useRef<HTMLButtonElement>(null);
  const overflowMenuRef = useRef<HTMLDivElement>(null);
  const drag = useRef<PillDrag | null>(null);
  const swallowClick = useRef(false);
  const [creating, setCreating] = useState(false);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [overflowOpen, setOverflowOpen] = useState(false);
  const [workingOrder, setWorkingOrder] = useState<string[] | null>(null);
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [visibleCount, setVisibleCount] = useState<number>(Number.MAX_SAFE_INTEGER);

  const pinFolders = useLibraryStore((s) => s.pinFolders);
  const clips = useLibraryStore((s) => s.clips);
  const activePinFolderId = useLibraryStore((s) => s.activePinFolderId);
  const setActivePinFolder = useLibraryStore((s) => s.setActivePinFolder);
  const createPinFolder = useLibraryStore((s) => s.createPinFolder);
  const renamePinFolder = useLibraryStore((s) => s.renamePinFolder);
  const reorderPinFolder = useLibraryStore((s) => s.reorderPinFolder);
  const activeAthleteId = useAthleteStore((s) => s.activeAthleteId);
  const setActiveAthlete = useAthleteStore((s) => s.setActiveAthlete);
  const hovered = useClipDragStore((s) => s.hoveredTarget);

  useDismiss(overflowOpen, [rowRef, overflowMenuRef], () => setOverflowOpen(false), {
    escape: false,
  });

  const counts = new Map<string, number>();
  for (const clip of clips) {
    if (clip.locationType === "pinFolder" && clip.locationId) {
      counts.set(clip.locationId, (counts.get(clip.locationId) ?? 0) + 1);
    }
  }
  const labelOf = (pin: PinFolderRecord) => pillLabel(pin, counts.get(pin.id) ?? 0);
  const labels = pinFolders.map(labelOf).join("\u0000");

  // Fitting: measure the hidden copy of the row and keep as many pills as the room allows.
  useLayoutEffect(() => {
    const measure = () => {
      const row = rowRef.current;
      const probe = probeRef.current;
      if (!row || !probe) return;
      const width = (selector: string) =>
        probe.querySelector(selector)?.getBoundingClientRect().width ?? 0;
      const pillWidths = [...probe.querySelectorAll("[data-probe-pin]")].map(
        (el) => el.getBoundingClientRect().width,
      );
      const available =
        row.clientWidth -
        width("[data-probe-create]") -
        width("[data-probe-workspace]") -
        (trailingRef.current?.getBoundingClientRect().width ?? 0) -
        (statusRef.current?.getBoundingClientRect().width ?? 0) -
        4 * PILL_GAP_PX;
      setVisibleCount(
        countVisiblePills(pillWidths, available, width("[data-probe-overflow]"), PILL_GAP_PX),
      );
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    for (const el of [rowRef.current, trailingRef.current, statusRef.current]) {
      if (el) observer.observe(el);
    }
    return () => observer.disconnect();
  }, [pinFolders.length, labels]);

  const choose = (id: string) => {
    setActivePinFolder(activePinFolderId === id && activeAthleteId === null ? null : id);
    setActiveAthlete(null);
  };

  const onPointerDown = (event: PointerEvent<HTMLButtonElement>, id: string) => {
    if (event.pointerType === "mouse" && event.button !== 0) return;
    // A drag released elsewhere may have had no click to swallow.
    swallowClick.current = false;
    drag.current = {
      id,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      order: null,
    };
  };
  const onPointerMove = (event: PointerEvent<HTMLButtonElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    if (d.order === null) {
      const far =
        Math.abs(event.clientX - d.startX) >= DRAG_THRESHOLD_PX ||
        Math.abs(event.clientY - d.startY) >= DRAG_THRESHOLD_PX;
      if (!far) return;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      d.order = pinFolders.map((p) => p.id);
      setDraggingId(d.id);
      setWorkingOrder(d.order);
    }
    const over = document
      .elementFromPoint(event.clientX, event.clientY)
      ?.closest("[data-pin-folder-reorder-id]")
      ?.getAttribute("data-pin-folder-reorder-id");
    if (over && over !== d.id) {
      d.order = reorderWorkingOrder(d.order, d.id, over);
      setWorkingOrder(d.order);
    }
  };
  const onPointerUp = (event: PointerEvent<HTMLButtonElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    drag.current = null;
    if (d.order !== null) {
      swallowClick.current = true;
      reorderPinFolder(d.id, d.order.indexOf(d.id));
    }
    setDraggingId(null);
    setWorkingOrder(null);
  };

  const byId = new Map(pinFolders.map((p) => [p.id, p]));
  const ordered = (workingOrder ?? pinFolders.map((p) => p.id))
    .map((id) => byId.get(id))
    .filter((p): p is PinFolderRecord => p !== undefined);
  const shown = ordered.slice(0, visibleCount);
  const hidden = ordered.slice(visibleCount);

  return (
    <div className={styles.bar} data-testid="quick-folders-bar">
      <div ref={rowRef} className={styles.row}>
        {creating ? (
          <InlineNameField
            className={styles.pillField}
            icon={<FolderPlus size={14} aria-hidden />}
            ariaLabel={t.pinFolders.newPinFolderNameAria}
            placeholder={t.pinFolders.pinFolderNamePlaceholder}
            onCommit={(name) => createPinFolder(name)}
            onDone={() => setCreating(false)}
          />
        ) : (
          <PinFolderPill
            variant="action"
            label={t.pinFolders.createPinFolder}
            icon={<Plus size={14} aria-hidden />}
            onClick={() => setCreating(true)}
          />
        )}
        <PinFolderPill
          variant="workspace"
          label={t.common.workspace}
          active={activePinFolderId === null && activeAthleteId === null}
          isWorkspaceDropTarget
          dropTarget={sameDropTarget(hovered, { type: "workspace" })}
          onClick={() => {
            setActivePinFolder(null);
            setActiveAthlete(null);
          }}
        />
        {shown.map((pin) => (
          <PinFolderPill
            key={pin.id}
            label={labelOf(pin)}
            renameValue={pin.name}
            active={activePinFolderId === pin.id && activeAthleteId === null}
            dropId={pin.id}
            dropTarget={sameDropTarget(hovered, { type: "pinFolder", id: pin.id })}
            reorderId={pin.id}
            isPickedUp={draggingId === pin.id}
            renaming={renamingId === pin.id}
            onRename={(name) => renamePinFolder(pin.id, name)}
            onRenameStart={() => setRenamingId(pin.id)}
            onRenameEnd={() => setRenamingId(null)}
            onClick={() => {
              if (swallowClick.current) {
                swallowClick.current = false;
                return;
              }
              choose(pin.id);
            }}
            onPointerDown={(e) => onPointerDown(e, pin.id)}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
          />
        ))}
        {hidden.length > 0 && (
          <button
            ref={overflowRef}
            type="button"
            className={styles.overflow}
            aria-haspopup="menu"
            aria-expanded={overflowOpen}
            onClick={() => setOverflowOpen(!overflowOpen)}
          >
            +{hidden.length}
            <ChevronDown size={13} aria-hidden />
          </button>
        )}
        <div ref={trailingRef} className={styles.trailing}>
          <TeamDashboardButton />
          <Divider orientation="vertical" />
          <AthleteSelector />
        </div>
        <div ref={statusRef} className={styles.status}>
          <ShareProgressCard />
        </div>
      </div>
      <Popover anchorRef={overflowRef} open={overflowOpen && hidden.length > 0}>
        <div ref={overflowMenuRef} role="menu" className={common.menu}>
          {hidden.map((pin) => (
            <button
              key={pin.id}
              type="button"
              role="menuitemcheckbox"
              aria-checked={activePinFolderId === pin.id && activeAthleteId === null}
              className={common.menuItem}
              onClick={() => {
                choose(pin.id);
                setOverflowOpen(false);
              }}
            >
              {labelOf(pin)}
            </button>
          ))}
        </div>
      </Popover>
      <div ref={probeRef} className={styles.probe} aria-hidden>
        <span data-probe-create>
          <PinFolderPill
            variant="action"
            label={t.pinFolders.createPinFolder}
            icon={<Plus size={14} />}
          />
        </span>
        <span data-probe-workspace>
          <PinFolderPill variant="workspace" label={t.common.workspace} />
        </span>
        <span data-probe-overflow className={styles.overflow}>
          +{pinFolders.length}
          <ChevronDown size={13} />
        </span>
        {pinFolders.map((pin) => (
          <span key={pin.id} data-probe-pin>
            <PinFolderPill label={labelOf(pin)} />
          </span>
        ))}
      </div>
    </div>
  );
}
