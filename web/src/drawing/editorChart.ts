// The drawing editor's gestures as a small state chart: a pure reducer from the editor's
// state and one pointer or key event to the next state and the drawing changes it asks for.
// The overlay renders the state and feeds the events; tests replay whole sequences.
//
// States: idle (no gesture); pointing (a press on a text or an athlete card that is still a
// click, under the click threshold); dragging (a sketch, a moved shape or a handle, while the
// pointer is held); placing (the points of a custom space, press by press); typing (a text's
// box). A pointer cancel ends a gesture as a release does; an interrupt (the overlay stops
// being active) drops whatever is in progress and puts a dragged shape back.
import type { Rect } from "../library/athletes/AthletePickerPopover";
import type { DrawingElement, Point } from "../session/drawingModel";
import {
  CLICK_THRESHOLD_PX,
  clampToBox,
  closesCustomSpace,
  type Colors,
  dragSketch,
  type DrawingTool,
  elementForPress,
  type Handle,
  moveElement,
  resizeElement,
  sketchForDrag,
  sketchIsKept,
  textCorners,
} from "./editorGestures";
import { textMetrics } from "../overlayFrames/shapes/text";

export type Size = { width: number; height: number };
/** Which part of an athlete marker a press grabbed. */
export type MarkerPart = "ellipse" | "card";
type TextElement = Extract<DrawingElement, { kind: "text" }>;

export type Gesture =
  | { kind: "move"; before: DrawingElement; down: Point; downClient: Point; part?: MarkerPart }
  | { kind: "create"; sketch: DrawingElement; anchor: Point }
  | { kind: "resize"; before: DrawingElement; handle: Handle };

export type CustomSketch = { id: string; points: Point[]; pointer: Point | null };
export type TextEdit = { id: string; content: string; fontSize: number; bold: boolean; at: Point };

export type EditorState = {
  gesture: Gesture | null;
  customSketch: CustomSketch | null;
  textEdit: TextEdit | null;
  highlightId: string | null;
  reticle: Point | null;
  cardColorFor: string | null;
  athletePicker: { elementId: string; anchor: Rect } | null;
};

export const idleEditor: EditorState = {
  gesture: null,
  customSketch: null,
  textEdit: null,
  highlightId: null,
  reticle: null,
  cardColorFor: null,
  athletePicker: null,
};

/** Points are normalised to the layer (unclamped); client points are in CSS pixels. */
export type EditorEvent =
  | { type: "press-frame"; at: Point; newId: string }
  | {
      type: "press-element";
      element: DrawingElement;
      part?: MarkerPart;
      at: Point;
      client: Point;
    }
  | { type: "press-handle"; element: DrawingElement; handle: Handle }
  | { type: "move"; at: Point }
  | { type: "release" | "cancel"; client: Point; clicks: number }
  | { type: "leave" }
  | { type: "type"; content: string }
  | { type: "key"; key: string }
  | { type: "blur" }
  | { type: "toggle-free-transform"; id: string }
  | { type: "toggle-bold"; text: TextElement }
  | { type: "toggle-card-colors"; id: string }
  | { type: "choose-card-color"; text: TextElement; color: string }
  | { type: "choose-athlete"; athleteId: string }
  | { type: "close-athlete-picker" }
  | { type: "highlight-expired"; id: string }
  | { type: "selection-cleared" }
  | { type: "tool-changed" }
  | { type: "interrupt" };

/** What the reducer reads besides its state: the tool, the layer and the store's elements. */
export type EditorContext = {
  tool: DrawingTool | null;
  size: Size;
  saving: boolean;
  colors: Colors;
  textDefault: string;
  elements: readonly DrawingElement[];
};

/** The drawing store's actions the chart asks for, in order; "capture" holds the pointer. */
export type EditorEffect =
  | { type: "capture" }
  | { type: "release" }
  | { type: "select"; id: string | null }
  | { type: "add"; element: DrawingElement }
  | { type: "live"; element: DrawingElement }
  | { type: "commit"; before: DrawingElement; after: DrawingElement }
  | { type: "set-athlete"; id: string; athleteId: string };

export type EditorStep = { state: EditorState; effects: EditorEffect[] };

const stay = (state: EditorState): EditorStep => ({ state, effects: [] });

function startTyping(state: EditorState, el: DrawingElement): EditorState {
  if (el.kind !== "text") return state;
  const fontSize = Math.min(28, Math.max(12, textMetrics(el.scale, false).fontSize));
  return {
    ...state,
    textEdit: { id: el.id, content: el.content, fontSize, bold: el.bold, at: el.center },
  };
}

/** Enter or leaving the box commits the trimmed text (the default when empty); Escape drops it. */
function endTyping(state: EditorState, commit: boolean, ctx: EditorContext): EditorStep {
  const edit = state.textEdit;
  if (!edit) return stay(state);
  const next = { ...state, textEdit: null };
  const el = ctx.elements.find((x) => x.id === edit.id);
  if (!commit || el?.kind !== "text") return stay(next);
  const content = edit.content.trim() || ctx.textDefault;
  if (content === el.content) return stay(next);
  return { state: next, effects: [{ type: "commit", before: el, after: { ...el, content } }] };
}

/** A custom space is placed press by press; a press by its first point closes it. */
function pressCustomSpace(
  state: EditorState,
  at: Point,
  newId: string,
  ctx: EditorContext,
): EditorStep {
  const sketch = state.customSketch;
  if (!sketch) return stay({ ...state, customSketch: { id: newId, points: [at], pointer: at } });
  if (closesCustomSpace(sketch.points, at, ctx.size)) {
    const element: DrawingElement = {
      id: sketch.id,
      kind: "custom-space",
      mode: "freeze",
      color: ctx.colors.color,
      points: sketch.points,
    };
    return {
      state: { ...state, customSketch: null, highlightId: sketch.id },
      effects: [{ type: "add", element }],
    };
  }
  return stay({ ...state, customSketch: { ...sketch, points: [...sketch.points, at] } });
}

/** Lines, arrows and target spaces are dragged out; every other tool places at the press. */
function pressWithTool(
  state: EditorState,
  tool: DrawingTool,
  at: Point,
  newId: string,
  ctx: EditorContext,
): EditorStep {
  if (tool.kind === "custom-space") return pressCustomSpace(state, at, newId, ctx);
  const sketch = sketchForDrag(tool, newId, at, ctx.colors.color);
  if (sketch) {
    return {
      state: { ...state, gesture: { kind: "create", sketch, anchor: at } },
      effects: [{ type: "capture" }],
    };
  }
  const element = elementForPress(tool, newId, at, ctx.colors, ctx.textDefault);
  if (!element) return stay(state);
  const placed = { ...state, highlightId: element.id };
  return { state: startTyping(placed, element), effects: [{ type: "add", element }] };
}

function pressFrame(state: EditorState, at: Point, newId: string, ctx: EditorContext): EditorStep {
  if (ctx.saving) return stay(state);
  // A press beside the box being typed in is what ends its edit.
  const ended = endTyping(state, true, ctx);
  const point = clampToBox(at);
  const then: EditorStep = ctx.tool
    ? pressWithTool(ended.state, ctx.tool, point, newId, ctx)
    : { state: ended.state, effects: [{ type: "select", id: null }] };
  return { state: then.state, effects: [...ended.effects, ...then.effects] };
}

function move(state: EditorState, at: Point, ctx: EditorContext): EditorStep {
  let next = state;
  if (state.customSketch) next = { ...next, customSketch: { ...state.customSketch, pointer: at } };
  if (ctx.tool && !state.textEdit) next = { ...next, reticle: at };
  const g = state.gesture;
  if (!g) return stay(next);
  if (g.kind === "create") {
    const sketch = dragSketch(g.sketch, g.anchor, clampToBox(at));
    return stay({ ...next, gesture: { ...g, sketch } });
  }
  const element =
    g.kind === "move"
      ? moveElement(g.before, at.x - g.down.x, at.y - g.down.y)
      : resizeElement(g.before, g.handle, at, ctx.size);
  return { state: next, effects: [{ type: "live", element }] };
}

/** The end of a held gesture: a sketch long enough is added, a change committed, a click kept. */
function release(
  state: EditorState,
  client: Point,
  clicks: number,
  ctx: EditorContext,
): EditorStep {
  const g = state.gesture;
  const next = { ...state, gesture: null };
  const effects: EditorEffect[] = [{ type: "release" }];
  if (!g) return { state: next, effects };
  if (g.kind === "create") {
    if (!sketchIsKept(g.sketch)) return { state: next, effects };
    effects.push({ type: "add", element: g.sketch });
    return { state: { ...next, highlightId: g.sketch.id }, effects };
  }
  const now = ctx.elements.find((x) => x.id === g.before.id);
  if (!now) return { state: next, effects };
  const clicked =
    g.kind === "move" &&
    Math.hypot(client.x - g.downClient.x, client.y - g.downClient.y) < CLICK_THRESHOLD_PX;
  if (clicked && g.before.kind === "text") {
    effects.push({ type: "live", element: g.before });
    return { state: clicks >= 2 ? startTyping(next, g.before) : next, effects };
  }
  if (clicked && g.before.kind === "athlete" && g.part === "card") {
    effects.push({ type: "live", element: g.before });
    const athletePicker = { elementId: g.before.id, anchor: { left: client.x, top: client.y } };
    return { state: { ...next, highlightId: g.before.id, athletePicker }, effects };
  }
  effects.push({ type: "commit", before: g.before, after: now });
  return { state: { ...next, highlightId: now.id }, effects };
}

/** The overlay stopped being active: sketches, the text box and the picker go, a drag is undone. */
function interrupt(state: EditorState): EditorStep {
  const next = {
    ...state,
    gesture: null,
    customSketch: null,
    textEdit: null,
    reticle: null,
    athletePicker: null,
  };
  const g = state.gesture;
  if (!g) return stay(next);
  const effects: EditorEffect[] = [{ type: "release" }];
  if (g.kind !== "create") effects.push({ type: "live", element: g.before });
  return { state: next, effects };
}

function toggleFreeTransform(state: EditorState, id: string, ctx: EditorContext): EditorStep {
  const now = ctx.elements.find((e) => e.id === id);
  if (now?.kind !== "text") return stay(state);
  const after: TextElement = now.freeTransform
    ? { ...now, freeTransform: false }
    : {
        ...now,
        freeTransform: true,
        corners: textCorners(now, ctx.size) as TextElement["corners"],
      };
  return { state, effects: [{ type: "commit", before: now, after }] };
}

export function reduceEditor(
  state: EditorState,
  event: EditorEvent,
  ctx: EditorContext,
): EditorStep {
  switch (event.type) {
    case "press-frame":
      return pressFrame(state, event.at, event.newId, ctx);
    case "press-element":
      if (ctx.saving) return stay(state);
      return {
        state: {
          ...state,
          highlightId: event.element.id,
          gesture: {
            kind: "move",
            before: event.element,
            down: event.at,
            downClient: event.client,
            part: event.part,
          },
        },
        effects: [{ type: "capture" }, { type: "select", id: event.element.id }],
      };
    case "press-handle":
      if (ctx.saving) return stay(state);
      return {
        state: {
          ...state,
          highlightId: event.element.id,
          gesture: { kind: "resize", before: event.element, handle: event.handle },
        },
        effects: [{ type: "capture" }],
      };
    case "move":
      return move(state, event.at, ctx);
    case "release":
    case "cancel":
      return release(state, event.client, event.clicks, ctx);
    case "leave":
      return stay(state.reticle ? { ...state, reticle: null } : state);
    case "type":
      return stay(
        state.textEdit
          ? { ...state, textEdit: { ...state.textEdit, content: event.content } }
          : state,
      );
    case "key":
      if (event.key === "Enter") return endTyping(state, true, ctx);
      if (event.key === "Escape") return endTyping(state, false, ctx);
      return stay(state);
    case "blur":
      return endTyping(state, true, ctx);
    case "toggle-free-transform":
      return toggleFreeTransform(state, event.id, ctx);
    case "toggle-bold":
      return {
        state,
        effects: [
          { type: "commit", before: event.text, after: { ...event.text, bold: !event.text.bold } },
        ],
      };
    case "toggle-card-colors":
      return stay({ ...state, cardColorFor: state.cardColorFor === event.id ? null : event.id });
    case "choose-card-color":
      return {
        state: { ...state, cardColorFor: null },
        effects: [
          { type: "commit", before: event.text, after: { ...event.text, color: event.color } },
        ],
      };
    case "choose-athlete": {
      const picker = state.athletePicker;
      const next = { ...state, athletePicker: null };
      if (!picker) return stay(next);
      return {
        state: next,
        effects: [{ type: "set-athlete", id: picker.elementId, athleteId: event.athleteId }],
      };
    }
    case "close-athlete-picker":
      return stay({ ...state, athletePicker: null });
    case "highlight-expired":
      return stay(state.highlightId === event.id ? { ...state, highlightId: null } : state);
    case "selection-cleared":
      return stay(state.highlightId ? { ...state, highlightId: null } : state);
    case "tool-changed":
      return stay(
        state.customSketch && ctx.tool?.kind !== "custom-space"
          ? { ...state, customSketch: null }
          : state,
      );
    case "interrupt":
      return interrupt(state);
  }
}
