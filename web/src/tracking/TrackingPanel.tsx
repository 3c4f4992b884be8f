import { ChevronLeft, ChevronRight, X } from "lucide-react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { useDictionary } from "../i18n";
import { useAthleteStore } from "../libraryData/athleteStore";
import { AthletePickerPopover, type Rect } from "../library/athletes/AthletePickerPopover";
import {
  shownVideoTime,
  startEndFrameNudge,
  stopEndFrameNudge,
} from "../session/playbackController";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { athleteFullName } from "../base/format";
import { lookupTrackedObject } from "../trackingData/trackingModel";
import {
  discardCommittedTracking,
  endTrackingAtAdjustedFrame,
  resetTracking,
  startTrackingAndPlay,
} from "../session/trackingSession";
import { TRACKING_OBJECT_LIMIT } from "../trackingData/trackingModel";
import { useTrackingStore } from "../trackingData/trackingStore";
import { formatTrackingTime } from "./trackingTime";
import styles from "./tracking.module.css";

export const useTrackingPanelHintStore = create<{
  movableHintDismissed: boolean;
  dismissMovableHint: () => void;
}>()(
  persist(
    (set) => ({
      movableHintDismissed: false,
      dismissMovableHint: () => set({ movableHintDismissed: true }),
    }),
    {
      name: "quorvane-tracking-panel-hint",
    },
  ),
);

const NO_DRAG =
  "button, a, input, select, textarea, label, summary, [role=button], [role=link], [role=checkbox], [role=radio], [role=switch], [role=menuitem], [contenteditable=true], [data-no-drag]";

function useBusy() {
  const [busy, setBusy] = useState(false);
  const run = (action: () => Promise<unknown>) => async () => {
    if (busy) return;
    setBusy(true);
    try {
      await action();
    } catch {
      // The store keeps the error; the panel carries on.
    } finally {
      setBusy(false);
    }
  };
  return { busy, run };
}

function MovableHint() {
  const t = useDictionary().tracking;
  const dismissed = useTrackingPanelHintStore((s) => s.movableHintDismissed);
  const answered = useTrackingStore((s) => s.panelHintAnswered);
  if (dismissed || answered) return null;
  return (
    <div className={styles.hint}>
      <p>{t.movableHint}</p>
      <p>
        {t.movableHintDontShow}{" "}
        <button
          type="button"
          className={styles.textButton}
          onClick={() => {
            useTrackingPanelHintStore.getState().dismissMovableHint();
            useTrackingStore.getState().answerPanelHint();
          }}
        >
          {t.yes}
        </button>{" "}
        <button
          type="button"
          className={styles.textButton}
          onClick={() => useTrackingStore.getState().answerPanelHint()}
        >
          {t.no}
        </button>
      </p>
    </div>
  );
}

function ObjectChips() {
  const t = useDictionary().tracking;
  const objects = useTrackingStore((s) => s.objects);
  const athletes = useAthleteStore((s) => s.athletes);
  const [picker, setPicker] = useState<{ objectId: string; anchor: Rect } | null>(null);
  const closePicker = useCallback(() => setPicker(null), []);
  return (
    <div className={styles.chips} data-no-drag>
      {objects.map((o, i) => {
        const athlete = athletes.find((a) => a.id === o.athleteId);
        const name = athlete ? athleteFullName(athlete) : t.playerN(i + 1);
        return (
          <div key={o.id} className={styles.chip}>
            <span className={styles.chipNumber}>{i + 1}</span>
            <button
              type="button"
              className={styles.textButton}
              aria-label={athlete ? t.changeName : t.addName}
              onClick={(e) => {
                const box = e.currentTarget.getBoundingClientRect();
                setPicker(
                  picker?.objectId === o.id
                    ? null
                    : {
                        objectId: o.id,
                        anchor: {
                          left: box.left,
                          top: box.top,
                          width: box.width,
                          height: box.height,
                        },
                      },
                );
              }}
            >
              {name}
            </button>
            {athlete && (
              <button
                type="button"
                className={styles.iconButton}
                aria-label={t.clearName}
                onClick={() => useTrackingStore.getState().setObjectAthlete(o.id, null)}
              >
                <X size={12} />
              </button>
            )}
            <button
              type="button"
              className={styles.textButton}
              aria-label={t.removePlayer}
              onClick={() => useTrackingStore.getState().removeObject(o.id)}
            >
              {t.removePlayer}
            </button>
          </div>
        );
      })}
      <AthletePickerPopover
        anchorRect={picker?.anchor}
        open={picker !== null && objects.some((o) => o.id === picker.objectId)}
        onSelect={(athleteId) => {
          if (picker) useTrackingStore.getState().setObjectAthlete(picker.objectId, athleteId);
          setPicker(null);
        }}
        onClose={closePicker}
      />
    </div>
  );
}

function Indicator() {
  const t = useDictionary().tracking;
  const phase = useTrackingStore((s) => s.phase);
  const lastError = useTrackingStore((s) => s.lastError);
  const objects = useTrackingStore((s) => s.objects);
  const committed = useTrackingStore((s) => s.committed);
  const time = useVideoSessionStore((s) => s.video.currentTimeSec);
  const [committedShown, setCommittedShown] = useState(false);
  useEffect(() => {
    if (!committed) return;
    setCommittedShown(true);
    const timer = setTimeout(() => setCommittedShown(false), 3000);
    return () => clearTimeout(timer);
  }, [committed]);
  const keep = (e: React.MouseEvent) => e.preventDefault();
  if (phase === "idle") {
    if (!committed || !committedShown) return null;
    return (
      <div className={styles.indicator} onMouseDown={keep}>
        {t.trackingRange(
          formatTrackingTime(committed.startSec),
          formatTrackingTime(committed.endSec),
        )}
        <button
          type="button"
          className={styles.iconButton}
          aria-label={t.removeTracking}
          onClick={discardCommittedTracking}
        >
          <X size={12} />
        </button>
      </div>
    );
  }
  if (lastError) {
    return (
      <div className={styles.indicator} onMouseDown={keep}>
        <span className={styles.greyDot} />
        {t.unavailable}
      </div>
    );
  }
  const now = shownVideoTime() ?? time;
  const shown = objects.some((o) => lookupTrackedObject(o, now).status === "visible");
  if (!shown) return null;
  return (
    <div className={styles.indicator} onMouseDown={keep}>
      <span className={styles.redDot} />
      {t.running}
    </div>
  );
}

export function TrackingPanel() {
  const t = useDictionary().tracking;
  const phase = useTrackingStore((s) => s.phase);
  const objects = useTrackingStore((s) => s.objects);
  const detecting = useTrackingStore((s) => s.detecting);
  const endAdjust = useTrackingStore((s) => s.endAdjust);
  const position = useTrackingStore((s) => s.panelPosition);
  const { busy, run } = useBusy();
  const panelRef = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState<{ left: number; top: number } | null>(null);
  const dragState = useRef<{
    x: number;
    y: number;
    left: number;
    top: number;
    moved: boolean;
  } | null>(null);
  const selecting = phase === "selecting";
  const adjusting = (phase === "tracking" || phase === "stopped") && endAdjust !== null;
  const shown = selecting || adjusting;

  useEffect(() => () => stopEndFrameNudge(), []);
  useEffect(() => {
    if (!shown) stopEndFrameNudge();
  }, [shown]);

  const container = () => panelRef.current?.parentElement;
  const clampBox = (left: number, top: number) => {
    const c = container();
    const p = panelRef.current;
    if (!c || !p) return { left, top };
    return {
      left: Math.min(Math.max(8, left), Math.max(8, c.clientWidth - p.offsetWidth - 8)),
      top: Math.min(Math.max(8, top), Math.max(8, c.clientHeight - p.offsetHeight - 64)),
    };
  };
  useLayoutEffect(() => {
    if (!shown || !position) return setOffset(null);
    const c = container();
    const p = panelRef.current;
    if (!c || !p) return;
    setOffset(
      clampBox(
        position.fx * c.clientWidth - p.offsetWidth / 2,
        position.fy * c.clientHeight - p.offsetHeight / 2,
      ),
    );
  }, [shown, position]);

  if (!shown) return <Indicator />;

  const onDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    // The athlete picker is portalled out of the panel, yet its events bubble through here.
    if (!e.currentTarget.contains(e.target as Node)) return;
    if (e.button !== 0 || (e.target as Element).closest(NO_DRAG)) return;
    const p = panelRef.current;
    const c = container();
    if (!p || !c) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const box = p.getBoundingClientRect();
    const parent = c.getBoundingClientRect();
    dragState.current = {
      x: e.clientX,
      y: e.clientY,
      left: box.left - parent.left,
      top: box.top - parent.top,
      moved: false,
    };
  };
  const onMove = (e: ReactPointerEvent) => {
    const d = dragState.current;
    if (!d) return;
    const dx = e.clientX - d.x;
    const dy = e.clientY - d.y;
    if (Math.abs(dx) + Math.abs(dy) > 3) d.moved = true;
    if (d.moved) setOffset(clampBox(d.left + dx, d.top + dy));
  };
  const onUp = () => {
    const d = dragState.current;
    dragState.current = null;
    const c = container();
    const p = panelRef.current;
    if (!d || !c || !p) return;
    if (!d.moved) return setOffset(position ? offset : null);
    const box = p.getBoundingClientRect();
    const parent = c.getBoundingClientRect();
    useTrackingStore.getState().setPanelPosition({
      fx: (box.left - parent.left + box.width / 2) / c.clientWidth,
      fy: (box.top - parent.top + box.height / 2) / c.clientHeight,
    });
  };

  return (
    <div
      ref={panelRef}
      role="dialog"
      aria-label={selecting ? t.start : t.endTracking}
      className={styles.panel}
      style={
        offset
          ? { left: offset.left, top: offset.top, bottom: "auto", transform: "none" }
          : undefined
      }
      onPointerDown={onDown}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onPointerCancel={onUp}
      onMouseDown={(e) => {
        if (!e.currentTarget.contains(e.target as Node)) return;
        if (!(e.target as Element).closest("input, textarea")) e.preventDefault();
      }}
    >
      <MovableHint />
      {selecting ? (
        <>
          <p className={styles.hintLine}>
            {detecting > 0
              ? t.detecting
              : objects.length >= TRACKING_OBJECT_LIMIT
                ? t.maxReached
                : t.selectHint}
          </p>
          {objects.length > 0 && <ObjectChips />}
          <div className={styles.actions}>
            <span className={styles.count}>
              {t.playerCount(objects.length, TRACKING_OBJECT_LIMIT)}
            </span>
            <button type="button" className={styles.secondary} onClick={run(resetTracking)}>
              {t.cancel}
            </button>
            <button
              type="button"
              className={styles.primary}
              disabled={objects.length === 0 || busy}
              onClick={run(startTrackingAndPlay)}
            >
              {t.start}
            </button>
          </div>
        </>
      ) : (
        <>
          <div className={styles.endRow}>
            {([-1, 1] as const).map((direction) => (
              <button
                key={direction}
                type="button"
                className={styles.stepButton}
                aria-label={direction < 0 ? t.endEarlier : t.endLater}
                style={{ order: direction < 0 ? 0 : 2 }}
                onPointerDown={(e) => {
                  if (e.button === 0) startEndFrameNudge(direction, "pointer");
                }}
                onPointerUp={stopEndFrameNudge}
                onPointerCancel={stopEndFrameNudge}
                onPointerLeave={stopEndFrameNudge}
              >
                {direction < 0 ? <ChevronLeft size={16} /> : <ChevronRight size={16} />}
              </button>
            ))}
            <span className={styles.endTime} style={{ order: 1 }}>
              {t.endLabel} {formatTrackingTime(endAdjust?.frameSec)}
            </span>
          </div>
          <p className={styles.hintLine}>{t.playToContinue}</p>
          <div className={styles.actions}>
            <button type="button" className={styles.secondary} onClick={run(resetTracking)}>
              {t.cancel}
            </button>
            <button
              type="button"
              className={styles.primary}
              disabled={busy}
              onClick={run(endTrackingAtAdjustedFrame)}
            >
              {t.endTracking}
            </button>
          </div>
        </>
      )}
    </div>
  );
}
