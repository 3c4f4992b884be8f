// The studio's keys, kept as one table: which physical key, when it applies, what it does
// and whether the browser's own handling is suppressed.
import { useEffect } from "react";
import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import { useDrawingStore } from "../session/drawingStore";
import { saveEditedDrawing } from "../drawing/savedClipEdits";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { requestSaveClip } from "../clipSave/trackingLeftOut";
import {
  handleArrowKey,
  isPlayingOn,
  stepSlowMotion,
  togglePlayPause,
  toggleNormalSpeedOrPause,
} from "../session/playbackController";
import { useVideoSessionStore } from "../session/videoSessionStore";

export type ShortcutContext = {
  /** Playing, or playing and stalled for data for a moment. */
  playing: boolean;
  mode: string;
  pauseSessionStatus: string;
  activeToolId: string | null;
  selectedElementId: string | null;
  /** A drawing on the paused saved clip waits to be saved. */
  clipDrawingDirty: boolean;
  clipDrawingSaving: boolean;
};

export type Shortcut = {
  codes: string[];
  when: (c: ShortcutContext) => boolean;
  /** `event`'s time is when the key was pressed, however late a busy page handles it. */
  run: (c: ShortcutContext, event: KeyboardEvent) => void;
  preventDefault: boolean;
};

const always = () => true;

export const studioShortcuts: Shortcut[] = [
  {
    codes: ["Space"],
    when: always,
    run: (_, event) => togglePlayPause(event.timeStamp),
    preventDefault: true,
  },
  { codes: ["ArrowLeft"], when: always, run: () => handleArrowKey(-1), preventDefault: true },
  { codes: ["ArrowRight"], when: always, run: () => handleArrowKey(1), preventDefault: true },
  {
    codes: ["ArrowUp"],
    when: (c) => c.playing,
    run: stepSlowMotion,
    preventDefault: true,
  },
  {
    codes: ["ArrowDown"],
    when: always,
    run: (_, event) => toggleNormalSpeedOrPause(event.timeStamp),
    preventDefault: true,
  },
  {
    codes: ["Enter"],
    when: (c) =>
      c.mode === "full_match" &&
      (c.pauseSessionStatus === "temporary" || c.pauseSessionStatus === "material"),
    run: (_, event) => void requestSaveClip(event.timeStamp),
    preventDefault: true,
  },
  {
    codes: ["Enter"],
    when: (c) => c.mode === "clip_preview" && c.clipDrawingDirty && !c.clipDrawingSaving,
    run: () => void saveEditedDrawing(),
    preventDefault: true,
  },
  {
    codes: ["Escape"],
    when: (c) => c.activeToolId !== null,
    run: () => useDrawingStore.getState().setActiveTool(null),
    preventDefault: false,
  },
  {
    codes: ["Delete", "Backspace"],
    when: (c) => c.selectedElementId !== null,
    run: (c) => useDrawingStore.getState().deleteElement(c.selectedElementId!),
    preventDefault: true,
  },
];

const TYPED_INPUT_TYPES = new Set(["text", "search", "email", "url", "tel", "password", "number"]);

/** Whether `node` takes typed text: a text input, a text area or an editable element. */
export function isTextField(node: unknown): boolean {
  if (!(node instanceof HTMLElement)) return false;
  if (node instanceof HTMLInputElement) return TYPED_INPUT_TYPES.has(node.type);
  if (node instanceof HTMLTextAreaElement) return true;
  return node.isContentEditable || node.getAttribute("contenteditable") === "true";
}

/**
 * Keys typed into a field, held with a modifier, or pressed while any text field has the
 * focus belong to the page, not the player.
 */
export function isKeyForStudio(event: KeyboardEvent): boolean {
  if (event.metaKey || event.ctrlKey || event.altKey) return false;
  if (isTextField(document.activeElement)) return false;
  const target = event.target;
  if (!(target instanceof HTMLElement)) return true;
  if (["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName)) return false;
  return !target.isContentEditable && target.getAttribute("contenteditable") !== "true";
}

export function shortcutContext(): ShortcutContext {
  const { video } = useVideoSessionStore.getState();
  const drawing = useDrawingStore.getState();
  const clipDrawing = useClipDrawingEditStore.getState();
  return {
    playing: isPlayingOn(),
    mode: video.mode,
    pauseSessionStatus: usePauseSessionStore.getState().session.status,
    activeToolId: drawing.activeToolId,
    selectedElementId: drawing.selectedElementId,
    clipDrawingDirty: clipDrawing.dirty,
    clipDrawingSaving: clipDrawing.saving,
  };
}

/** Runs the first shortcut that applies to `event`; true when one did. */
export function handleStudioKey(
  event: KeyboardEvent,
  context: ShortcutContext = shortcutContext(),
  table: Shortcut[] = studioShortcuts,
): boolean {
  if (!isKeyForStudio(event)) return false;
  const shortcut = table.find((s) => s.codes.includes(event.code) && s.when(context));
  if (!shortcut) return false;
  if (shortcut.preventDefault) event.preventDefault();
  shortcut.run(context, event);
  return true;
}

/** Binds the studio's keys for the life of the studio frame. */
export function useStudioShortcuts(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => void handleStudioKey(event);
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
