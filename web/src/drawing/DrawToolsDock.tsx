import { Pencil, Redo2, Undo2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useDictionary } from "../i18n";
import { AthletePickerPopover } from "../library/athletes/AthletePickerPopover";
import { useUndoRedo } from "../library/undoManager";
import { toggleTracking } from "../tracking/trackingSession";
import { useTrackingStore } from "../tracking/trackingStore";
import { Tooltip } from "../ui/Tooltip";
import { ColorPicker } from "./ColorPicker";
import { drawingTools } from "./drawingTools";
import { chooseTool } from "./DrawingToolbarParts";
import { useDrawingStore } from "./drawingStore";
import { ToolIcon } from "./toolIcons";
import styles from "./DrawToolsDock.module.css";

const TRIGGER_BOTTOM = 14 + 36;

/** The gap between the dock's buttons that lets all of them fit the window's height. */
export function dockGap(windowHeight: number): number {
  const gap = (windowHeight - TRIGGER_BOTTOM - 92 - 16 - 16 * 34) / 15;
  return Number.isFinite(gap) ? Math.min(12, Math.max(3, gap)) : 12;
}

/** The drawing tools over the player in full screen. */
export function DrawToolsDock() {
  const t = useDictionary();
  const [open, setOpen] = useState(true);
  const [picking, setPicking] = useState(false);
  const [gap, setGap] = useState(() => dockGap(window.innerHeight));
  const activeToolId = useDrawingStore((s) => s.activeToolId);
  const activeColor = useDrawingStore((s) => s.activeColor);
  const mode = useDrawingStore((s) => s.activeColorMode);
  const secondary = useDrawingStore((s) => s.activeSecondaryColor);
  const trackingPhase = useTrackingStore((s) => s.phase);
  const athleteButton = useRef<HTMLButtonElement>(null);
  const closePicker = useCallback(() => setPicking(false), []);
  const { canUndo, canRedo, undo, redo, undoLabel, redoLabel } = useUndoRedo();

  useEffect(() => {
    const onResize = () => setGap(dockGap(window.innerHeight));
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setPicking(false);
    };
    window.addEventListener("resize", onResize);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("resize", onResize);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  const drawing = useDrawingStore.getState();
  return (
    <div className={styles.dock}>
      <Tooltip label={open ? t.workspace.hideDrawTools : t.workspace.drawTools}>
        <button
          type="button"
          className={styles.trigger}
          aria-label={open ? t.workspace.hideDrawTools : t.workspace.drawTools}
          onClick={() => setOpen(!open)}
        >
          <Pencil size={21} />
        </button>
      </Tooltip>
      {open && (
        <div className={styles.column} style={{ gap }}>
          <button
            type="button"
            className={styles.tool}
            aria-label={undoLabel ? t.draw.undoWithLabel(undoLabel) : t.draw.undoAria}
            disabled={!canUndo}
            onClick={undo}
          >
            <Undo2 size={20} />
          </button>
          <button
            type="button"
            className={styles.tool}
            aria-label={redoLabel ? t.draw.redoWithLabel(redoLabel) : t.draw.redoAria}
            disabled={!canRedo}
            onClick={redo}
          >
            <Redo2 size={20} />
          </button>
          {drawingTools.map(({ id, labelKey }) => {
            const active =
              id === "tracking"
                ? trackingPhase !== "idle"
                : id === "athlete"
                  ? picking || activeToolId === id
                  : activeToolId === id;
            const press = () => {
              if (id === "tracking") return void toggleTracking();
              if (id === "athlete") return setPicking(!picking);
              chooseTool(activeToolId === id ? null : id);
            };
            return (
              <div key={id} className={styles.slot}>
                <button
                  ref={id === "athlete" ? athleteButton : undefined}
                  type="button"
                  className={active ? styles.toolActive : styles.tool}
                  aria-label={t.draw[labelKey]}
                  aria-pressed={active}
                  onClick={press}
                >
                  <ToolIcon id={id} />
                </button>
                {id === "athlete" && (
                  <AthletePickerPopover
                    anchorRef={athleteButton}
                    open={picking}
                    onSelect={(athleteId) => {
                      useDrawingStore.getState().setSelectedAthleteToolId(athleteId);
                      chooseTool("athlete");
                      setPicking(false);
                    }}
                    onClose={closePicker}
                  />
                )}
              </div>
            );
          })}
          <ColorPicker
            color={activeColor}
            mode={mode}
            secondaryColor={secondary}
            onSelectColor={drawing.setActiveColor}
            onModeChange={drawing.setActiveColorMode}
            onSelectSecondaryColor={drawing.setActiveSecondaryColor}
          />
        </div>
      )}
    </div>
  );
}
