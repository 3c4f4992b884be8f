import { beforeEach, describe, expect, it } from "vitest";
import { undoManager } from "../base/undoManager";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import type { DrawingElement, Point, ToolId } from "../session/drawingModel";
import { useDrawingStore } from "../session/drawingStore";
import {
  type EditorEvent,
  type EditorState,
  idleEditor,
  type MarkerPart,
  reduceEditor,
} from "./editorChart";
import { drawingToolOf, type Handle } from "./editorGestures";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { runEditorEffects } from "./useEditorChart";

// The layer lies at the client origin, 1000 x 500 px, so a client point is the normalised
// point times the size.
const size = { width: 1000, height: 500 };
const TEXT_DEFAULT = "Text here";

let state: EditorState;
let toolId: ToolId | null;
let saving: boolean;
let nextId: number;

const drawing = () => useDrawingStore.getState();
const elements = () => drawing().elements;
const only = () => {
  expect(elements()).toHaveLength(1);
  return elements()[0];
};
const centre = () => (only() as Extract<DrawingElement, { center: Point }>).center;

function send(...events: EditorEvent[]) {
  for (const event of events) {
    const step = reduceEditor(state, event, {
      tool: drawingToolOf(toolId, "athlete-1"),
      size,
      saving,
      colors: { color: "#ff3b30", dual: false, secondaryColor: "#1a76ff" },
      textDefault: TEXT_DEFAULT,
      elements: elements(),
    });
    state = step.state;
    runEditorEffects(step.effects);
  }
}

const client = (p: Point) => ({ x: p.x * size.width, y: p.y * size.height });
const press = (x: number, y: number): EditorEvent => ({
  type: "press-frame",
  at: { x, y },
  newId: `new-${++nextId}`,
});
const move = (x: number, y: number): EditorEvent => ({ type: "move", at: { x, y } });
const release = (x: number, y: number, clicks = 1): EditorEvent => ({
  type: "release",
  client: client({ x, y }),
  clicks,
});
const grab = (id: string, x: number, y: number, part?: MarkerPart): EditorEvent => ({
  type: "press-element",
  element: elements().find((e) => e.id === id)!,
  part,
  at: { x, y },
  client: client({ x, y }),
});
const grabHandle = (id: string, handle: Handle): EditorEvent => ({
  type: "press-handle",
  element: elements().find((e) => e.id === id)!,
  handle,
});
const key = (k: string): EditorEvent => ({ type: "key", key: k });

const ring: DrawingElement = {
  id: "ring",
  kind: "ellipse",
  mode: "freeze",
  color: "#ffffff",
  center: { x: 0.5, y: 0.5 },
  scale: 1,
  ringVariant: "premium",
};
const text: DrawingElement = {
  id: "text",
  kind: "text",
  mode: "freeze",
  color: "#ffffff",
  style: "plain",
  center: { x: 0.3, y: 0.3 },
  scale: 1,
  bold: false,
  content: "Press high",
};
const marker: DrawingElement = {
  id: "marker",
  kind: "athlete",
  mode: "freeze",
  color: "#ffffff",
  center: { x: 0.6, y: 0.6 },
  scale: 1,
  athleteId: "athlete-1",
};

/** Elements already on the pause, with no undo step of their own. */
const given = (...els: DrawingElement[]) => useDrawingStore.setState({ elements: els });

beforeEach(() => {
  state = idleEditor;
  toolId = null;
  saving = false;
  nextId = 0;
  undoManager.undoStack = [];
  undoManager.redoStack = [];
  drawing().clearAll();
  drawing().setDrawingGestureActive(false);
  usePauseSessionStore.getState().reset();
  usePauseSessionStore.getState().startTemporarySession("/m.mp4", 100, 600);
  useVideoSessionStore.setState({
    video: { ...useVideoSessionStore.getState().video, mode: "full_match" },
  });
  useClipDrawingEditStore.getState().reset();
});

describe("shapes dragged out", () => {
  it.each([
    ["line", 0.3, 1],
    ["tactical-arrow-3d", 0.3, 1],
    ["target-space", 0.3, 1],
    ["line", 0.013, 1],
    ["dashed-arrow", 0.011, 0],
    ["target-space", 0.011, 0],
  ] as const)("%s dragged %s wide leaves %s element, one undo step", (id, length, kept) => {
    toolId = id;
    send(press(0.2, 0.2));
    expect(state.gesture).toMatchObject({ kind: "create", anchor: { x: 0.2, y: 0.2 } });
    expect(drawing().isDrawingGestureActive).toBe(true);
    send(move(0.1, 0.1), move(0.2 + length, 0.2));
    // The sketch lives in the chart only, until the release.
    expect(elements()).toEqual([]);
    send(release(0.2 + length, 0.2));
    expect(state.gesture).toBeNull();
    expect(drawing().isDrawingGestureActive).toBe(false);
    expect(elements()).toHaveLength(kept);
    expect(undoManager.undoStack).toHaveLength(kept);
    if (!kept) return;
    expect(only()).toMatchObject({ id: "new-1", color: "#ff3b30" });
    expect(state.highlightId).toBe("new-1");
    undoManager.undo();
    expect(elements()).toEqual([]);
    undoManager.redo();
    expect(only().id).toBe("new-1");
  });

  it("an arrow ends at the pointer, bent through the middle, clamped to the frame", () => {
    toolId = "dashed-arrow";
    send(press(0.5, 0.5), move(1.4, 0.7), release(1.4, 0.7));
    expect(only()).toMatchObject({
      start: { x: 0.5, y: 0.5 },
      control: { x: 0.75, y: expect.closeTo(0.6) },
      end: { x: 1, y: 0.7 },
    });
  });
});

describe("shapes placed by a press", () => {
  it.each([
    ["ring-double", "ellipse"],
    ["spotlight", "spotlight"],
    ["ellipse-space", "ellipse-space"],
    ["athlete", "athlete"],
  ] as const)("%s adds a %s at the press, highlighted, as one undo step", (id, kind) => {
    toolId = id;
    send(press(1.2, 0.4), release(1.2, 0.4));
    expect(only()).toMatchObject({ kind, id: "new-1", center: { x: 1, y: 0.4 } });
    expect(state).toMatchObject({ gesture: null, highlightId: "new-1" });
    undoManager.undo();
    expect(elements()).toEqual([]);
  });

  it("a press without a tool clears the selection and starts nothing", () => {
    given(ring);
    drawing().selectElement("ring");
    send(press(0.1, 0.1), release(0.1, 0.1));
    expect(drawing().selectedElementId).toBeNull();
    expect(state.gesture).toBeNull();
    expect(undoManager.undoStack).toEqual([]);
  });
});

describe("a shape moved or resized", () => {
  it("a move is live while held, one undo step when released, and undone whole", () => {
    given(ring);
    send(grab("ring", 0.5, 0.5));
    expect(state).toMatchObject({ gesture: { kind: "move" }, highlightId: "ring" });
    expect(drawing()).toMatchObject({ selectedElementId: "ring", isDrawingGestureActive: true });
    send(move(0.55, 0.5), move(0.6, 0.45));
    expect(only()).toMatchObject({ center: { x: expect.closeTo(0.6), y: expect.closeTo(0.45) } });
    expect(undoManager.undoStack).toEqual([]);
    send(release(0.6, 0.45));
    expect(undoManager.undoStack).toHaveLength(1);
    undoManager.undo();
    expect(centre()).toEqual({ x: 0.5, y: 0.5 });
    undoManager.redo();
    expect(centre()).toEqual({ x: expect.closeTo(0.6), y: expect.closeTo(0.45) });
  });

  it("a handle's drag resizes the shape and stops at the largest scale", () => {
    given(ring);
    send(grabHandle("ring", { kind: "resize-marker-scale" }), move(0.6, 0.5));
    expect(only()).toMatchObject({ scale: expect.closeTo(0.1 / 0.036, 5) });
    send(move(0.95, 0.5), release(0.95, 0.5));
    expect(only()).toMatchObject({ scale: 3.2 });
    expect(state.highlightId).toBe("ring");
    undoManager.undo();
    expect(only()).toMatchObject({ scale: 1 });
  });

  it("a pointer cancel ends the gesture as a release does", () => {
    given(ring);
    send(grab("ring", 0.5, 0.5), move(0.7, 0.5), {
      type: "cancel",
      client: client({ x: 0.7, y: 0.5 }),
      clicks: 0,
    });
    expect(drawing().isDrawingGestureActive).toBe(false);
    expect(centre().x).toBeCloseTo(0.7);
    expect(undoManager.undoStack).toHaveLength(1);
  });

  it.each([
    ["a click", 0.004, 1, { steps: 0, typing: false }],
    ["a double click", 0.004, 2, { steps: 0, typing: true }],
    ["a drag of 6 px", 0.006, 1, { steps: 1, typing: false }],
  ])("%s on a text leaves %j", (_, dx, clicks, { steps, typing }) => {
    given(text);
    send(grab("text", 0.3, 0.3), move(0.3 + dx, 0.3), release(0.3 + dx, 0.3, clicks));
    expect(undoManager.undoStack).toHaveLength(steps);
    expect(centre().x).toBeCloseTo(steps ? 0.306 : 0.3);
    expect(state.textEdit !== null).toBe(typing);
  });

  it.each([
    ["a click on the card", "card", 0.002, true],
    ["a drag of the card", "card", 0.02, false],
    ["a click on the ring", "ellipse", 0.002, false],
  ] as const)("%s opens the athlete picker: %s", (_, part, dx, opens) => {
    given(marker);
    send(grab("marker", 0.6, 0.6, part), move(0.6 + dx, 0.6), release(0.6 + dx, 0.6));
    expect(state.athletePicker !== null).toBe(opens);
    if (!opens) return;
    expect(state.athletePicker).toEqual({ elementId: "marker", anchor: { left: 602, top: 300 } });
    expect(undoManager.undoStack).toEqual([]);
    send({ type: "choose-athlete", athleteId: "athlete-2" });
    expect(state.athletePicker).toBeNull();
    expect(only()).toMatchObject({ athleteId: "athlete-2", center: { x: 0.6, y: 0.6 } });
    undoManager.undo();
    expect(only()).toMatchObject({ athleteId: "athlete-1" });
  });

  it("while a saved clip's drawing is being saved, no press does anything", () => {
    given(ring);
    saving = true;
    toolId = "line";
    send(press(0.1, 0.1), move(0.5, 0.5), release(0.5, 0.5));
    toolId = null;
    send(grab("ring", 0.5, 0.5), move(0.7, 0.7), release(0.7, 0.7));
    send(grabHandle("ring", { kind: "resize-marker-scale" }), move(0.9, 0.5));
    expect(elements()).toEqual([ring]);
    // Only the reticle still follows the pointer.
    expect({ ...state, reticle: null }).toEqual(idleEditor);
    expect(undoManager.undoStack).toEqual([]);
  });
});

describe("a custom space placed press by press", () => {
  const corners = () => [press(0.1, 0.1), press(0.3, 0.1), press(0.2, 0.3)];

  it.each([
    [15, 3, false],
    [17, 0, true],
  ])("a press %s px from the first point leaves %s points stored", (px, stored, open) => {
    toolId = "custom-space";
    send(...corners(), move(0.5, 0.5));
    expect(state.customSketch).toMatchObject({ id: "new-1", pointer: { x: 0.5, y: 0.5 } });
    send(press(0.1 + px / size.width, 0.1));
    expect(state.customSketch !== null).toBe(open);
    if (open) {
      expect(state.customSketch?.points).toHaveLength(4);
      expect(elements()).toEqual([]);
      return;
    }
    expect(only()).toMatchObject({ kind: "custom-space", id: "new-1" });
    expect(only().kind === "custom-space" && only()).toMatchObject({ points: { length: stored } });
    expect(state.highlightId).toBe("new-1");
    undoManager.undo();
    expect(elements()).toEqual([]);
  });

  it("another tool drops the points placed so far", () => {
    toolId = "custom-space";
    send(...corners());
    toolId = "line";
    send({ type: "tool-changed" });
    expect(state.customSketch).toBeNull();
    expect(elements()).toEqual([]);
  });
});

describe("a text typed", () => {
  const typed = (...events: EditorEvent[]) => {
    toolId = "text-plain";
    send(press(0.4, 0.4), release(0.4, 0.4), ...events);
  };

  it.each([
    ["Enter", [{ type: "type", content: "  Go wide " }, key("Enter")], "Go wide", 2],
    ["Escape", [{ type: "type", content: "Go wide" }, key("Escape")], TEXT_DEFAULT, 1],
    ["leaving the box", [{ type: "type", content: "Go wide" }, { type: "blur" }], "Go wide", 2],
    ["an empty box", [{ type: "type", content: "   " }, key("Enter")], TEXT_DEFAULT, 1],
  ] as const)("ended by %s keeps %j in %s undo steps", (_, events, content, steps) => {
    typed();
    expect(state.textEdit).toMatchObject({ id: "new-1", content: TEXT_DEFAULT });
    expect(only()).toMatchObject({ kind: "text", content: TEXT_DEFAULT });
    // A blur follows the box's end as it leaves the page; it commits nothing more.
    send(...(events as readonly EditorEvent[]), { type: "blur" });
    expect(state.textEdit).toBeNull();
    expect(only()).toMatchObject({ content });
    expect(undoManager.undoStack).toHaveLength(steps);
  });

  it("undo takes the typing back first, then the text", () => {
    typed({ type: "type", content: "Go wide" }, key("Enter"));
    undoManager.undo();
    expect(only()).toMatchObject({ content: TEXT_DEFAULT });
    undoManager.undo();
    expect(elements()).toEqual([]);
    undoManager.redo();
    undoManager.redo();
    expect(only()).toMatchObject({ content: "Go wide" });
  });

  it("a press beside the box commits the typing and places the next text", () => {
    typed({ type: "type", content: "Go wide" }, key("a"));
    expect(state.textEdit).toMatchObject({ content: "Go wide" });
    send(press(0.7, 0.7));
    expect(elements().map((e) => e.kind === "text" && e.content)).toEqual([
      "Go wide",
      TEXT_DEFAULT,
    ]);
    expect(state.textEdit).toMatchObject({ id: "new-2" });
  });

  it("the reticle follows the pointer only while no text is typed", () => {
    typed();
    send(move(0.5, 0.5));
    expect(state.reticle).toBeNull();
    send(key("Escape"), move(0.6, 0.6));
    expect(state.reticle).toEqual({ x: 0.6, y: 0.6 });
    send({ type: "leave" });
    expect(state.reticle).toBeNull();
  });

  it("free transform and bold are one undo step each", () => {
    given(text);
    send({ type: "toggle-free-transform", id: "text" });
    expect(only()).toMatchObject({ freeTransform: true, corners: { length: 4 } });
    send({ type: "toggle-bold", text: only() as Extract<DrawingElement, { kind: "text" }> });
    expect(only()).toMatchObject({ freeTransform: true, bold: true });
    undoManager.undo();
    undoManager.undo();
    expect(only()).toEqual(text);
  });
});

describe("interrupts", () => {
  it("the overlay going inactive mid-drag puts the shape back without an undo step", () => {
    given(ring);
    send(grab("ring", 0.5, 0.5), move(0.8, 0.2), { type: "interrupt" });
    expect(only()).toEqual(ring);
    expect(drawing().isDrawingGestureActive).toBe(false);
    expect(state.gesture).toBeNull();
    // The release that follows no longer belongs to a gesture.
    send(release(0.8, 0.2));
    expect(undoManager.undoStack).toEqual([]);
  });

  it("going inactive drops a sketch, the custom space's points and the text box", () => {
    toolId = "line";
    send(press(0.1, 0.1), move(0.5, 0.5), { type: "interrupt" }, release(0.5, 0.5));
    toolId = "custom-space";
    send(press(0.1, 0.1), press(0.2, 0.1), { type: "interrupt" });
    toolId = "text-plain";
    send(press(0.4, 0.4), { type: "type", content: "Go wide" }, { type: "interrupt" });
    expect(state).toMatchObject({ gesture: null, customSketch: null, textEdit: null });
    expect(elements().map((e) => e.kind === "text" && e.content)).toEqual([TEXT_DEFAULT]);
  });

  it("a highlight ends when its own timer runs out or the selection is cleared", () => {
    given(ring, text);
    send(grab("ring", 0.5, 0.5), release(0.5, 0.5), grab("text", 0.3, 0.3), release(0.3, 0.3));
    send({ type: "highlight-expired", id: "ring" });
    expect(state.highlightId).toBe("text");
    send({ type: "selection-cleared" });
    expect(state.highlightId).toBeNull();
  });
});
