import { useCallback, useRef, useState } from "react";
import {
  type EditorContext,
  type EditorEffect,
  type EditorEvent,
  type EditorState,
  idleEditor,
  reduceEditor,
} from "./editorChart";
import { useDrawingStore } from "../session/drawingStore";

/** Carries out the chart's changes through the drawing store, so each gesture is one undo step. */
export function runEditorEffects(
  effects: readonly EditorEffect[],
  capturePointer: () => void = () => {},
): void {
  const drawing = useDrawingStore.getState();
  for (const effect of effects) {
    switch (effect.type) {
      case "capture":
        capturePointer();
        drawing.setDrawingGestureActive(true);
        break;
      case "release":
        drawing.setDrawingGestureActive(false);
        break;
      case "select":
        drawing.selectElement(effect.id);
        break;
      case "add":
        drawing.addElement(effect.element);
        break;
      case "live":
        drawing.updateElementLive(effect.element.id, effect.element);
        break;
      case "commit":
        drawing.commitElementChange(effect.before, effect.after);
        break;
      case "set-athlete":
        drawing.setElementAthlete(effect.id, effect.athleteId);
        break;
    }
  }
}

export type EditorDispatch = (event: EditorEvent, capturePointer?: () => void) => void;

/**
 * The chart's state for one overlay. Events are reduced against the latest state at once,
 * not the last render's, so a release or a blur right after a press sees what the press did.
 */
export function useEditorChart(context: () => EditorContext): [EditorState, EditorDispatch] {
  const [state, setState] = useState(idleEditor);
  const current = useRef(state);
  const contextOf = useRef(context);
  contextOf.current = context;
  const dispatch = useCallback<EditorDispatch>((event, capturePointer) => {
    const step = reduceEditor(current.current, event, contextOf.current());
    current.current = step.state;
    setState(step.state);
    runEditorEffects(step.effects, capturePointer);
  }, []);
  return [state, dispatch];
}
