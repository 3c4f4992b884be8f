import { useRef, useState, type PointerEvent } from "react";
import { Trash2 } from "lucide-react";
import { Avatar } from "../../ui/Avatar";
import { ShirtNumberBadge } from "../../ui/bits";
import styles from "./athletes.module.css";

export const SWIPE_DECIDE_PX = 8;
export const SWIPE_OPEN_PX = 84;
export const SWIPE_OPEN_THRESHOLD_PX = 42;

type Drag = { pointerId: number; startX: number; startOffset: number; dragging: boolean };

export function AthleteSwipeRow({
  athlete,
  isOpen,
  onOpen,
  onClose,
  onRemove,
  removeLabel,
}: {
  athlete: { id: string; name: string; position: string; shirtNumber: string; photoUrl?: string };
  isOpen: boolean;
  onOpen: () => void;
  onClose: () => void;
  onRemove: () => void;
  removeLabel: string;
}) {
  const drag = useRef<Drag | null>(null);
  const lastDragged = useRef(0);
  const swallowClick = useRef(false);
  const [dragOffset, setDragOffset] = useState<number | null>(null);
  const offset = dragOffset ?? (isOpen ? -SWIPE_OPEN_PX : 0);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.pointerType === "mouse" && event.button !== 0) return;
    // A drag released elsewhere may have had no click to swallow.
    swallowClick.current = false;
    drag.current = {
      pointerId: event.pointerId,
      startX: event.clientX,
      startOffset: isOpen ? -SWIPE_OPEN_PX : 0,
      dragging: false,
    };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    const distance = event.clientX - d.startX;
    if (!d.dragging) {
      if (Math.abs(distance) < SWIPE_DECIDE_PX) return;
      d.dragging = true;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      swallowClick.current = true;
    }
    const next = Math.min(0, Math.max(-SWIPE_OPEN_PX, d.startOffset + distance));
    lastDragged.current = next;
    setDragOffset(next);
  };
  const end = (event: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    drag.current = null;
    setDragOffset(null);
    // A press without a drag decides by the last dragged offset.
    if (lastDragged.current <= -SWIPE_OPEN_THRESHOLD_PX) onOpen();
    else onClose();
  };

  return (
    <div className={styles.swipeRow}>
      {offset < 0 && (
        <div className={styles.swipeStrip}>
          <button
            type="button"
            className={styles.swipeRemove}
            onPointerDown={(e) => e.stopPropagation()}
            onClick={onRemove}
          >
            <Trash2 size={13} aria-hidden />
            {removeLabel}
          </button>
        </div>
      )}
      <div
        role="button"
        tabIndex={0}
        aria-label={athlete.name}
        className={styles.swipeContent}
        style={{ transform: offset !== 0 ? `translateX(${offset}px)` : undefined }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={end}
        onPointerCancel={end}
        onClickCapture={(e) => {
          if (swallowClick.current) {
            swallowClick.current = false;
            e.stopPropagation();
          }
        }}
      >
        <Avatar name={athlete.name} imageUrl={athlete.photoUrl} size={28} />
        <span className={styles.rowText}>
          <span className={styles.rowName}>{athlete.name}</span>
          {athlete.position !== "" && (
            <span className={styles.rowPosition}>{athlete.position}</span>
          )}
        </span>
        <ShirtNumberBadge shirtNumber={athlete.shirtNumber} />
      </div>
    </div>
  );
}
