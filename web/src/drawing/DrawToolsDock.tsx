import { Pencil, Redo2, Undo2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useDictionary } from "../i18n";
import { AthletePickerPopover } from "../library/athletes/AthletePickerPopover";
import { useUndoRedo } from "../base/undoManager";
import { Tooltip } from "../ui/Tooltip";
import { drawingTools } from "./drawingTools";
import { TextStyleMenu, ToolColorPicker, useToolButtons } from "./DrawingToolbarParts";
import { ToolIcon } from "./toolIcons";
import styles from "./DrawToolsDock.module.css";

const TRIGGER_BOTTOM = 14 + 36;

/** The gap between the dock's buttons that lets all of them fit the window's height. */
export function dockGap(windowHeight: number): number {
  const gap = (windowHeight - TRIGGER_BOTTOM - 92 - 16 - 16 * 34) / 15;
  return Number.isFinite(gap) ? Math.min(12, Math.max(3, gap)) : 12;
}

/** The drawing tools over the player in full screen: the side toolbar's, in a column. */
export function DrawToolsDock() {
  const t = useDictionary();
  const [open, setOpen] = useState(true);
  const [gap, setGap] = useState(() => dockGap(window.innerHeight));
  const tools = useToolButtons();
  const textButton = useRef<HTMLButtonElement>(null);
  const athleteButton = useRef<HTMLButtonElement>(null);
  const { canUndo, canRedo, undo, redo, undoLabel, redoLabel } = useUndoRedo();

  useEffect(() => {
    const onResize = () => setGap(dockGap(window.innerHeight));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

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
            const active = tools.isActive(id);
            return (
              <div key={id} className={styles.slot}>
                <button
                  ref={id === "text" ? textButton : id === "athlete" ? athleteButton : undefined}
                  type="button"
                  className={active ? styles.toolActive : styles.tool}
                  aria-label={t.draw[labelKey]}
                  aria-pressed={active}
                  disabled={tools.isDisabled(id)}
                  onClick={(event) => tools.press(id, event.nativeEvent.timeStamp)}
                >
                  <ToolIcon id={id} />
                </button>
                {id === "text" && tools.menu === "text" && (
                  <TextStyleMenu anchorRef={textButton} onChoose={tools.chooseStyle} />
                )}
                {id === "athlete" && (
                  <AthletePickerPopover
                    anchorRef={athleteButton}
                    open={tools.menu === "athlete"}
                    onSelect={tools.chooseAthlete}
                    onClose={tools.closeAthletePicker}
                    onCreated={tools.chooseAthlete}
                  />
                )}
              </div>
            );
          })}
          <ToolColorPicker />
        </div>
      )}
    </div>
  );
}
