import { useVideoDisplayStore } from "../../player/stageStores";
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { createPortal } from "react-dom";
import { UserPlus } from "lucide-react";
import { useDictionary } from "../../i18n";
import { ShirtNumberBadge, Divider } from "../../ui/bits";
import { joinClassNames } from "../../ui/joinClassNames";
import { useAthleteEditorStore, useAthleteStore } from "../../libraryData/athleteStore";
import { measureAthleteList } from "./athleteListHeight";
import { AthleteRowBody, GroupedAthleteRows } from "./GroupedAthleteRows";
import styles from "./athletes.module.css";

export const PICKER_WIDTH_PX = 240;
const EDGE_PX = 12;
const ANCHOR_GAP_PX = 8;

export type Rect = { left: number; top: number; width?: number; height?: number };

/** Where the picker goes: left of the anchor, kept inside the window and the video area. */
export function pickerPosition(
  anchor: Rect,
  size: { width: number; height: number },
  windowWidth: number,
  verticalBounds: { top: number; bottom: number },
): { x: number; y: number } {
  const topLimit = verticalBounds.top + EDGE_PX;
  const bottomLimit = verticalBounds.bottom - EDGE_PX;
  const x = Math.min(
    Math.max(anchor.left - size.width - ANCHOR_GAP_PX, EDGE_PX),
    Math.max(EDGE_PX, windowWidth - EDGE_PX - size.width),
  );
  const y = Math.min(Math.max(anchor.top, topLimit), Math.max(topLimit, bottomLimit - size.height));
  return { x, y };
}

// The picker stays inside the video box the drawing layer reports; the window otherwise.
function videoContainer(): HTMLElement | null {
  return useVideoDisplayStore.getState().containerElement;
}

export function AthletePickerPopover({
  anchorRef,
  anchorRect,
  open,
  onSelect,
  onClose,
  onCreated,
  ariaLabel,
}: {
  anchorRef?: RefObject<HTMLElement | null>;
  anchorRect?: Rect;
  open: boolean;
  /** `pickedAtMs`: when the row was clicked, on the page clock. */
  onSelect: (athleteId: string, pickedAtMs: number) => void;
  onClose: () => void;
  // Told the id of an athlete made through the create row, once it is saved.
  onCreated?: (athleteId: string) => void;
  ariaLabel?: string;
}) {
  const t = useDictionary();
  const popoverRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const [phase, setPhase] = useState<"closed" | "measuring" | "ready">("closed");
  const [position, setPosition] = useState({ x: 0, y: 0 });
  const [limit, setLimit] = useState<number | null>(null);
  const athletes = useAthleteStore((s) => s.athletes);
  const openForCreate = useAthleteEditorStore((s) => s.openForCreate);

  useLayoutEffect(() => {
    if (!open) {
      setPhase("closed");
      return;
    }
    if (phase !== "closed") return;
    const container = videoContainer();
    const box = container?.getBoundingClientRect();
    const available = box ? box.height : window.innerHeight;
    setLimit(listRef.current ? measureAthleteList(listRef.current, available) : null);
    setPhase("measuring");
  }, [open, phase]);

  useLayoutEffect(() => {
    if (phase !== "measuring" || !popoverRef.current) return;
    const anchor = anchorRect ?? anchorRef?.current?.getBoundingClientRect();
    if (!anchor) return;
    const size = popoverRef.current.getBoundingClientRect();
    const box = videoContainer()?.getBoundingClientRect();
    setPosition(
      pickerPosition(anchor, { width: size.width, height: size.height }, window.innerWidth, {
        top: box?.top ?? 0,
        bottom: box?.bottom ?? window.innerHeight,
      }),
    );
    setPhase("ready");
  }, [phase]);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (popoverRef.current?.contains(target)) return;
      if (anchorRef?.current?.contains(target)) return;
      onClose();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    return () => document.removeEventListener("pointerdown", onPointerDown, true);
  }, [open, onClose, anchorRef]);

  if (!open) return null;
  return createPortal(
    <div
      ref={popoverRef}
      role="listbox"
      aria-label={ariaLabel ?? t.athlete.athleteToolPopoverAria}
      className={joinClassNames(
        styles.surface,
        styles.picker,
        phase !== "ready" && styles.measuring,
      )}
      style={{ left: position.x, top: position.y, width: PICKER_WIDTH_PX }}
    >
      {athletes.length === 0 ? (
        <div className={styles.empty}>{t.athlete.noAthletesYet}</div>
      ) : (
        <div
          ref={listRef}
          className={styles.listBody}
          style={{ maxHeight: limit ?? undefined, overflowY: limit !== null ? "auto" : undefined }}
        >
          <GroupedAthleteRows
            athletes={athletes}
            renderRow={(a, star) => (
              <button
                key={a.id}
                type="button"
                role="option"
                aria-selected={false}
                data-athlete-row
                className={styles.athleteRow}
                onClick={(event) => onSelect(a.id, event.nativeEvent.timeStamp)}
              >
                <AthleteRowBody athlete={a} favoriteStar={star} avatarSize={32} />
                <ShirtNumberBadge shirtNumber={a.shirtNumber} />
              </button>
            )}
          />
        </div>
      )}
      <Divider />
      <button
        type="button"
        className={styles.actionRow}
        onClick={() => {
          onClose();
          openForCreate(onCreated);
        }}
      >
        <UserPlus size={14} aria-hidden />
        {t.athlete.createNewAthlete}
      </button>
    </div>,
    document.body,
  );
}
