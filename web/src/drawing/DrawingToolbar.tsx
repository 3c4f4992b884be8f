import { Redo2, Undo2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useDictionary } from "../i18n";
import { AthletePickerPopover } from "../library/athletes/AthletePickerPopover";
import { useUndoRedo } from "../library/undoManager";
import { pauseVideo } from "../player/playbackController";
import { useVideoSessionStore } from "../player/videoSessionStore";
import { objectColors } from "../tracking/trackingModel";
import {
  canStartTracking,
  cancelTrackingSelection,
  toggleTracking,
} from "../tracking/trackingSession";
import { useTrackingStore } from "../tracking/trackingStore";
import { Tooltip } from "../ui/Tooltip";
import { ColorPicker } from "./ColorPicker";
import { drawingTools, textStyleTools } from "./drawingTools";
import type { ToolId } from "./drawingModel";
import { textStyleByTool } from "./drawingModel";
import { useDrawingColorDefaultStore, useDrawingStore } from "./drawingStore";
import { ToolIcon } from "./toolIcons";
import styles from "./DrawingToolbar.module.css";

/** The step every tool press shares: a selection of players ends, a playing video pauses. */
export function chooseTool(id: ToolId | null): void {
  cancelTrackingSelection();
  if (useVideoSessionStore.getState().video.status === "playing") pauseVideo();
  useDrawingStore.getState().setActiveTool(id);
}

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
  const activeToolId = useDrawingStore((s) => s.activeToolId);
  const activeColor = useDrawingStore((s) => s.activeColor);
  const mode = useDrawingStore((s) => s.activeColorMode);
  const secondary = useDrawingStore((s) => s.activeSecondaryColor);
  const [menu, setMenu] = useState<"text" | "athlete" | null>(null);
  const [defaultPrompt, setDefaultPrompt] = useState(false);
  const textButton = useRef<HTMLButtonElement>(null);
  const athleteButton = useRef<HTMLButtonElement>(null);
  const trackingPhase = useTrackingStore((s) => s.phase);
  const trackingObjects = useTrackingStore((s) => s.objects);
  const activeTrackedId = useTrackingStore((s) => s.activeObjectId);
  const newObjectColors = useTrackingStore((s) => s.newObjectColors);
  useVideoSessionStore((s) => s.video.status);
  const trackedObject =
    trackingPhase !== "idle" ? trackingObjects.find((o) => o.id === activeTrackedId) : undefined;

  useEffect(() => {
    if (!menu) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setMenu(null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [menu]);

  const closeAthletePicker = useCallback(() => setMenu((m) => (m === "athlete" ? null : m)), []);
  const textActive =
    menu === "text" || (activeToolId !== null && textStyleByTool[activeToolId] !== undefined);
  const press = (id: ToolId) => {
    if (id === "text") {
      if (activeToolId && textStyleByTool[activeToolId]) {
        useDrawingStore.getState().setActiveTool(null);
        return setMenu(null);
      }
      chooseTool("text-plain");
      return setMenu(menu === "text" ? null : "text");
    }
    if (id === "athlete") return setMenu(menu === "athlete" ? null : "athlete");
    if (id === "tracking") {
      setMenu(null);
      return void toggleTracking();
    }
    setMenu(null);
    chooseTool(activeToolId === id ? null : id);
  };

  const drawing = useDrawingStore.getState();
  const onPickerOpenChange = (open: boolean) => {
    if (open) return setDefaultPrompt(false);
    const defaults = useDrawingColorDefaultStore.getState();
    const s = useDrawingStore.getState();
    const differs =
      defaults.mode !== s.activeColorMode ||
      defaults.primaryColor !== s.activeColor ||
      defaults.secondaryColor !== s.activeSecondaryColor;
    setDefaultPrompt(s.activeToolId === "athlete" && differs);
  };

  return (
    <nav className={styles.toolbar} aria-label={t.draw.colorAria}>
      <UndoRedoGroup />
      <div className={styles.divider} />
      {drawingTools.map(({ id, labelKey }) => {
        const active =
          id === "text"
            ? textActive
            : id === "athlete"
              ? menu === "athlete" || activeToolId === id
              : id === "tracking"
                ? trackingPhase !== "idle"
                : activeToolId === id;
        const disabled = id === "tracking" && !active && !canStartTracking();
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
                disabled={disabled}
                onClick={() => press(id)}
              >
                <ToolIcon id={id} />
              </button>
            </Tooltip>
            {id === "text" && menu === "text" && (
              <div className={styles.menu} role="menu">
                {textStyleTools.map((style) => (
                  <button
                    key={style.id}
                    type="button"
                    role="menuitem"
                    className={activeToolId === style.id ? styles.menuItemActive : styles.menuItem}
                    onClick={() => {
                      chooseTool(style.id);
                      setMenu(null);
                    }}
                  >
                    <ToolIcon id={style.id} />
                    {t.draw[style.labelKey]}
                  </button>
                ))}
              </div>
            )}
            {id === "athlete" && (
              <AthletePickerPopover
                anchorRef={athleteButton}
                open={menu === "athlete"}
                onSelect={(athleteId) => {
                  useDrawingStore.getState().setSelectedAthleteToolId(athleteId);
                  chooseTool("athlete");
                  setMenu(null);
                }}
                onClose={closeAthletePicker}
              />
            )}
          </div>
        );
      })}
      <div className={styles.divider} />
      <div className={styles.toolSlot}>
        {trackedObject ? (
          <ColorPicker
            color={objectColors(trackedObject, newObjectColors).color}
            mode={objectColors(trackedObject, newObjectColors).secondaryColor ? "dual" : "single"}
            secondaryColor={
              objectColors(trackedObject, newObjectColors).secondaryColor ?? secondary
            }
            onSelectColor={(color) =>
              useTrackingStore
                .getState()
                .setObjectColors(
                  trackedObject.id,
                  color,
                  objectColors(trackedObject, newObjectColors).secondaryColor,
                )
            }
            onModeChange={(m) => {
              const current = objectColors(trackedObject, newObjectColors);
              useTrackingStore
                .getState()
                .setObjectColors(
                  trackedObject.id,
                  current.color,
                  m === "dual" ? (current.secondaryColor ?? secondary) : null,
                );
            }}
            onSelectSecondaryColor={(c) =>
              useTrackingStore
                .getState()
                .setObjectColors(
                  trackedObject.id,
                  objectColors(trackedObject, newObjectColors).color,
                  c,
                )
            }
          />
        ) : (
          <ColorPicker
            color={activeColor}
            mode={mode}
            secondaryColor={secondary}
            onSelectColor={(color) => {
              drawing.setActiveColor(color);
              const selected = drawing.elements.find((e) => e.id === drawing.selectedElementId);
              if (selected?.kind === "text") drawing.setElementColor(selected.id, color);
            }}
            onModeChange={drawing.setActiveColorMode}
            onSelectSecondaryColor={drawing.setActiveSecondaryColor}
            onOpenChange={onPickerOpenChange}
          />
        )}
        {defaultPrompt && (
          <div
            className={styles.prompt}
            role="dialog"
            aria-label={t.draw.athleteDualDefaultQuestion}
          >
            <p>{t.draw.athleteDualDefaultQuestion}</p>
            <div className={styles.promptActions}>
              <button
                type="button"
                className={styles.menuItem}
                onClick={() => setDefaultPrompt(false)}
              >
                {t.common.dismiss}
              </button>
              <button
                type="button"
                className={styles.menuItemActive}
                onClick={() => {
                  const s = useDrawingStore.getState();
                  useDrawingColorDefaultStore
                    .getState()
                    .setDefault(s.activeColorMode, s.activeColor, s.activeSecondaryColor);
                  setDefaultPrompt(false);
                }}
              >
                {t.workspace.useAsDefault}
              </button>
            </div>
          </div>
        )}
      </div>
    </nav>
  );
}
