// What the side toolbar and the full-screen dock share: what each tool press does, the
// text style menu, and the colour picker with what it edits.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { createPortal } from "react-dom";
import { useDictionary } from "../i18n";
import { pauseVideo } from "../session/playbackController";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { objectColors } from "../trackingData/trackingModel";
import {
  canStartTracking,
  cancelTrackingSelection,
  toggleTracking,
} from "../session/trackingSession";
import { useTrackingStore } from "../trackingData/trackingStore";
import { useEscapeLayer } from "../ui/escapeLayers";
import { ColorPicker } from "./ColorPicker";
import { textStyleTools } from "./drawingTools";
import type { ToolId } from "../session/drawingModel";
import { textStyleByTool } from "../session/drawingModel";
import { useDrawingColorDefaultStore, useDrawingStore } from "../session/drawingStore";
import { ToolIcon } from "./toolIcons";
import styles from "./DrawingToolbar.module.css";

/**
 * The step every tool press shares: a selection of players ends, a playing video pauses.
 * `pressedAtMs`: when the press was made, as for `pauseVideo`.
 */
export function chooseTool(id: ToolId | null, pressedAtMs?: number): void {
  cancelTrackingSelection();
  if (useVideoSessionStore.getState().video.status === "playing") {
    pauseVideo({ askedAtMs: pressedAtMs });
  }
  useDrawingStore.getState().setActiveTool(id);
}

type ToolMenu = "text" | "athlete" | null;

/** The tool buttons' states and presses, with the text style menu and the athlete picker. */
export function useToolButtons() {
  const activeToolId = useDrawingStore((s) => s.activeToolId);
  const trackingPhase = useTrackingStore((s) => s.phase);
  const trackingAvailable = useVideoSessionStore(() => canStartTracking());
  const [menu, setMenu] = useState<ToolMenu>(null);

  useEscapeLayer(menu !== null, () => setMenu(null));

  const textStyleChosen = activeToolId !== null && textStyleByTool[activeToolId] !== undefined;
  const isActive = (id: ToolId): boolean => {
    if (id === "text") return menu === "text" || textStyleChosen;
    if (id === "athlete") return menu === "athlete" || activeToolId === id;
    if (id === "tracking") return trackingPhase !== "idle";
    return activeToolId === id;
  };
  const isDisabled = (id: ToolId): boolean =>
    id === "tracking" && !isActive(id) && !trackingAvailable;

  const press = (id: ToolId, pressedAtMs?: number) => {
    if (id === "text") {
      if (textStyleChosen) {
        useDrawingStore.getState().setActiveTool(null);
        return setMenu(null);
      }
      chooseTool("text-plain", pressedAtMs);
      return setMenu(menu === "text" ? null : "text");
    }
    if (id === "athlete") return setMenu(menu === "athlete" ? null : "athlete");
    setMenu(null);
    if (id === "tracking") return void toggleTracking(pressedAtMs);
    chooseTool(activeToolId === id ? null : id, pressedAtMs);
  };

  const chooseStyle = (id: ToolId) => {
    chooseTool(id);
    setMenu(null);
  };
  // Also the end of creating an athlete from the picker: the new one is ready to place.
  const chooseAthlete = useCallback((athleteId: string, pickedAtMs?: number) => {
    useDrawingStore.getState().setSelectedAthleteToolId(athleteId);
    chooseTool("athlete", pickedAtMs);
    setMenu(null);
  }, []);
  const closeAthletePicker = useCallback(() => setMenu((m) => (m === "athlete" ? null : m)), []);

  return { menu, isActive, isDisabled, press, chooseStyle, chooseAthlete, closeAthletePicker };
}

const MENU_GAP_PX = 8;
const MENU_EDGE_PX = 12;

/** Left of the button, its top at the button's, kept inside the window's height. */
export function styleMenuPosition(
  button: { left: number; top: number },
  menu: { width: number; height: number },
  windowHeight: number,
): { left: number; top: number } {
  const left = Math.max(MENU_EDGE_PX, button.left - menu.width - MENU_GAP_PX);
  const lowest = Math.max(MENU_EDGE_PX, windowHeight - menu.height - MENU_EDGE_PX);
  return { left, top: Math.min(Math.max(button.top, MENU_EDGE_PX), lowest) };
}

/**
 * The text styles, laid over the page rather than inside the toolbar, whose scrolling
 * would clip them; measured hidden first, then shown in place.
 */
export function TextStyleMenu({
  anchorRef,
  onChoose,
}: {
  anchorRef: RefObject<HTMLElement | null>;
  onChoose: (id: ToolId) => void;
}) {
  const t = useDictionary();
  const activeToolId = useDrawingStore((s) => s.activeToolId);
  const menuRef = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    const anchor = anchorRef.current;
    const menu = menuRef.current;
    if (!anchor || !menu) return;
    const size = menu.getBoundingClientRect();
    setPosition(
      styleMenuPosition(
        anchor.getBoundingClientRect(),
        { width: size.width, height: size.height },
        window.innerHeight,
      ),
    );
  }, [anchorRef]);

  return createPortal(
    <div
      ref={menuRef}
      className={styles.menu}
      role="menu"
      style={{
        left: position?.left ?? 0,
        top: position?.top ?? 0,
        visibility: position ? undefined : "hidden",
      }}
    >
      {textStyleTools.map((style) => (
        <button
          key={style.id}
          type="button"
          role="menuitem"
          className={activeToolId === style.id ? styles.menuItemActive : styles.menuItem}
          onClick={() => onChoose(style.id)}
        >
          <ToolIcon id={style.id} />
          {t.draw[style.labelKey]}
        </button>
      ))}
    </div>,
    document.body,
  );
}

/**
 * The colour picker of both places: a selected tracked player's ring colours, otherwise the
 * colour of new drawings (and of a selected text), with the offer to keep new athlete
 * colours as the default.
 */
export function ToolColorPicker() {
  const t = useDictionary();
  const activeColor = useDrawingStore((s) => s.activeColor);
  const mode = useDrawingStore((s) => s.activeColorMode);
  const secondary = useDrawingStore((s) => s.activeSecondaryColor);
  const trackingPhase = useTrackingStore((s) => s.phase);
  const trackingObjects = useTrackingStore((s) => s.objects);
  const activeTrackedId = useTrackingStore((s) => s.activeObjectId);
  const newObjectColors = useTrackingStore((s) => s.newObjectColors);
  const [defaultPrompt, setDefaultPrompt] = useState(false);
  const trackedObject =
    trackingPhase !== "idle" ? trackingObjects.find((o) => o.id === activeTrackedId) : undefined;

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

  const drawing = useDrawingStore.getState();
  const tracked = trackedObject && objectColors(trackedObject, newObjectColors);
  const setTracked = (color: string, second: string | null) =>
    trackedObject && useTrackingStore.getState().setObjectColors(trackedObject.id, color, second);

  return (
    <div className={styles.toolSlot}>
      {tracked ? (
        <ColorPicker
          color={tracked.color}
          mode={tracked.secondaryColor ? "dual" : "single"}
          secondaryColor={tracked.secondaryColor ?? secondary}
          onSelectColor={(color) => setTracked(color, tracked.secondaryColor)}
          onModeChange={(m) =>
            setTracked(tracked.color, m === "dual" ? (tracked.secondaryColor ?? secondary) : null)
          }
          onSelectSecondaryColor={(c) => setTracked(tracked.color, c)}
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
        <div className={styles.prompt} role="dialog" aria-label={t.draw.athleteDualDefaultQuestion}>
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
  );
}
