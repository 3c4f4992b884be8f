import { useLayoutEffect, useRef, useState, type PointerEvent } from "react";
import { useDictionary } from "../../i18n";
import { AthleteVideosPanel } from "../athletes/AthleteVideosPanel";
import { useAthleteStore } from "../../libraryData/athleteStore";
import { ManageLibraryPanel } from "./ManageLibraryPanel";
import { MyFoldersPanel } from "./MyFoldersPanel";
import { clampToBounds, splitBounds } from "./sidebarRules";
import { useLibrarySplitStore } from "./sidebarStores";
import styles from "./LibrarySidebar.module.css";

type Drag = { pointerId: number; startY: number; startHeight: number; moved: boolean };

export function LibrarySidebar() {
  const t = useDictionary();
  const sidebarRef = useRef<HTMLDivElement>(null);
  const probeRef = useRef<HTMLDivElement>(null);
  const upperRef = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [probeHeight, setProbeHeight] = useState<number | null>(null);
  const [dragHeight, setDragHeight] = useState<number | null>(null);
  const [sidebarHeight, setSidebarHeight] = useState(0);
  const stored = useLibrarySplitStore((s) => s.manageLibraryHeightPx);
  const setStored = useLibrarySplitStore((s) => s.setManageLibraryHeightPx);
  const athleteActive = useAthleteStore((s) => s.activeAthleteId !== null);

  useLayoutEffect(() => {
    const height = probeRef.current?.getBoundingClientRect().height ?? 0;
    setProbeHeight(height > 0 ? height : null);
    const measure = () => setSidebarHeight(sidebarRef.current?.clientHeight ?? 0);
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, []);

  // A stored height that no longer fits (a smaller window) is reduced and stored again.
  useLayoutEffect(() => {
    if (sidebarHeight <= 0) return;
    if (stored === null) return;
    if (!Number.isFinite(stored) || stored <= 0) {
      setStored(null);
      return;
    }
    const clamped = clampToBounds(stored, splitBounds(probeHeight, stored, sidebarHeight));
    if (clamped !== stored) setStored(clamped);
  }, [probeHeight, sidebarHeight, stored]);

  const height = dragHeight ?? stored ?? undefined;

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = {
      pointerId: event.pointerId,
      startY: event.clientY,
      startHeight: upperRef.current?.getBoundingClientRect().height ?? 0,
      moved: false,
    };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    d.moved = true;
    const bounds = splitBounds(probeHeight, d.startHeight, sidebarRef.current?.clientHeight ?? 0);
    setDragHeight(clampToBounds(d.startHeight + event.clientY - d.startY, bounds));
  };
  const endDrag = (event: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    drag.current = null;
    if (d.moved && dragHeight !== null) setStored(dragHeight);
    setDragHeight(null);
  };

  return (
    <div ref={sidebarRef} className={styles.sidebar} data-testid="library-sidebar">
      <div ref={probeRef} className={styles.probe} aria-hidden />
      <div ref={upperRef} className={styles.upper} style={{ height }}>
        {athleteActive ? <AthleteVideosPanel /> : <ManageLibraryPanel />}
      </div>
      <div
        role="separator"
        aria-orientation="horizontal"
        aria-label={t.library.resizeManageLibraryAria}
        className={styles.divider}
        data-dragging={dragHeight !== null}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      />
      <div className={styles.lower}>
        <MyFoldersPanel />
      </div>
    </div>
  );
}
