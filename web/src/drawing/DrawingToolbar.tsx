import { Redo2, Undo2 } from "lucide-react";
import { useRef } from "react";
import { useDictionary } from "../i18n";
import { AthletePickerPopover } from "../library/athletes/AthletePickerPopover";
import { useUndoRedo } from "../base/undoManager";
import { Tooltip } from "../ui/Tooltip";
import { drawingTools } from "./drawingTools";
import { useDrawingStore } from "../session/drawingStore";
import { TextStyleMenu, ToolColorPicker, useToolButtons } from "./DrawingToolbarParts";
import { ToolIcon } from "./toolIcons";
import styles from "./DrawingToolbar.module.css";

function UndoRedoGroup() {
  const t = useDictionary();
  const { canUndo, canRedo, undo, redo, undoLabel, redoLabel } = useUndoRedo();
  return (
    <div className={styles.group}>
      <Tooltip label={undoLabel ? t.draw.undoWithLabel(undoLabel) : t.draw.undoAria}>
        <button
          type="button"
          className={styles.tool}
          aria-label={t.draw.undoAria}
          disabled={!canUndo}
          onClick={undo}
        >
          <Undo2 size={18} />
        </button>
      </Tooltip>
      <Tooltip label={redoLabel ? t.draw.redoWithLabel(redoLabel) : t.draw.redoAria}>
        <button
          type="button"
          className={styles.tool}
          aria-label={t.draw.redoAria}
          disabled={!canRedo}
          onClick={redo}
        >
          <Redo2 size={18} />
        </button>
      </Tooltip>
    </div>
  );
}

export function DrawingToolbar() {
  const t = useDictionary();
  const activeColor = useDrawingStore((s) => s.activeColor);
  const tools = useToolButtons();
  const textButton = useRef<HTMLButtonElement>(null);
  const athleteButton = useRef<HTMLButtonElement>(null);

  return (
    <nav className={styles.toolbar} aria-label={t.draw.colorAria}>
      <UndoRedoGroup />
      <div className={styles.divider} />
      {drawingTools.map(({ id, labelKey }) => {
        const active = tools.isActive(id);
        return (
          <div key={id} className={styles.toolSlot}>
            <Tooltip label={t.draw[labelKey]}>
              <button
                ref={id === "text" ? textButton : id === "athlete" ? athleteButton : undefined}
                type="button"
                className={active ? styles.toolActive : styles.tool}
                style={active && id !== "select" ? { color: activeColor } : undefined}
                aria-label={t.draw[labelKey]}
                aria-pressed={active}
                disabled={tools.isDisabled(id)}
                onClick={(event) => tools.press(id, event.nativeEvent.timeStamp)}
              >
                <ToolIcon id={id} />
              </button>
            </Tooltip>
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
      <div className={styles.divider} />
      <ToolColorPicker />
    </nav>
  );
}
