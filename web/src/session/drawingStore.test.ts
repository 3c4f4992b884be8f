import { beforeEach, describe, expect, it } from "vitest";
import { undoManager } from "../base/undoManager";
import { useVideoSessionStore } from "./videoSessionStore";
import type { DrawingElement } from "./drawingModel";
import { useClipDrawingEditStore } from "./clipDrawingEditStore";
import { useDrawingStore } from "./drawingStore";
import { usePauseSessionStore } from "./pauseSessionStore";

const ring = (id: string): DrawingElement => ({
  id,
  kind: "ellipse",
  mode: "freeze",
  color: "#ffffff",
  center: { x: 0.5, y: 0.5 },
  scale: 1,
  ringVariant: "double",
});

const drawing = () => useDrawingStore.getState();
const pause = () => usePauseSessionStore.getState();

beforeEach(() => {
  undoManager.undoStack = [];
  undoManager.redoStack = [];
  drawing().clearAll();
  useDrawingStore.setState({ lastClearedSourcePath: null });
  pause().reset();
  pause().startTemporarySession("/m.mp4", 100, 600);
  useVideoSessionStore.setState({
    video: { ...useVideoSessionStore.getState().video, mode: "full_match" },
  });
  useClipDrawingEditStore.getState().reset();
});

describe("drawing store", () => {
  it("the first drawing makes the session material and forces a freeze", () => {
    pause().setFreezeDurationSec(0);
    drawing().addElement(ring("a"));
    expect(pause().session).toMatchObject({
      status: "material",
      freezeDurationSec: 1,
      hasDrawings: true,
    });
    expect(pause().freezeDurationChoicePrompt).toMatchObject({ sec: 1 });
    expect(undoManager.peekUndoLabel()).toBe("Draw ellipse");
    undoManager.undo();
    expect(drawing().elements).toEqual([]);
    expect(pause().session.hasDrawings).toBe(true);
  });

  it("undoing a deletion puts the element back in its place and selects it", () => {
    ["a", "b", "c"].forEach((id) => drawing().addElement(ring(id)));
    drawing().deleteElement("b");
    expect(drawing().elements.map((e) => e.id)).toEqual(["a", "c"]);
    undoManager.undo();
    expect(drawing().elements.map((e) => e.id)).toEqual(["a", "b", "c"]);
    expect(drawing().selectedElementId).toBe("b");
  });

  it("an unchanged commit adds no step and marks nothing dirty", () => {
    useVideoSessionStore.setState({
      video: { ...useVideoSessionStore.getState().video, mode: "clip_preview" },
    });
    drawing().addElement(ring("a"));
    useClipDrawingEditStore.getState().reset();
    const steps = undoManager.undoStack.length;
    drawing().commitElementChange(ring("a"), ring("a"));
    expect(undoManager.undoStack.length).toBe(steps);
    expect(useClipDrawingEditStore.getState().dirty).toBe(false);
    drawing().setElementColor("a", "#ff3b30");
    expect(useClipDrawingEditStore.getState().dirty).toBe(true);
    undoManager.undo();
    expect(drawing().elements[0].color).toBe("#ffffff");
  });

  it("a freeze of 0 clears the drawings once, with a notice", () => {
    ["a", "b", "c"].forEach((id) => drawing().addElement(ring(id)));
    pause().setFreezeDurationSec(0.2);
    expect(drawing().elements).toEqual([]);
    expect(pause().drawingsClearedPulse?.id).toBe(1);
    pause().setFreezeDurationSec(0);
    expect(pause().drawingsClearedPulse?.id).toBe(1);
  });

  it("clears for a new source only once per path", () => {
    drawing().addElement(ring("a"));
    drawing().clearForNewSource("/one.mp4");
    expect(drawing().elements).toEqual([]);
    drawing().addElement(ring("b"));
    drawing().clearForNewSource("/one.mp4");
    expect(drawing().elements.map((e) => e.id)).toEqual(["b"]);
  });
});

describe("pause session", () => {
  it("ignores pause moves while saving and keeps a newer session after an old save", () => {
    pause().markMaterial();
    pause().beginSaving({ hasDrawings: false, hasVoice: false });
    const saving = pause().session;
    pause().movePausePoint("/m.mp4", 200, 600);
    expect(pause().session.pausePointSec).toBe(100);
    pause().saveFailed("Disk full", saving);
    expect(pause().session).toMatchObject({ status: "material", error: "Disk full" });
    pause().reset();
    pause().startTemporarySession("/m.mp4", 50, 600);
    pause().saveSucceeded(saving);
    expect(pause().session.status).toBe("temporary");
  });

  it("a temporary session follows the pause; a material one keeps its window", () => {
    pause().movePausePoint("/m.mp4", 200, 600);
    expect(pause().session).toMatchObject({ clipStartSec: 192.5, clipEndSec: 207.5 });
    pause().setClipEndLive(250, 600);
    pause().movePausePoint("/m.mp4", 210, 600);
    expect(pause().session).toMatchObject({
      status: "material",
      pausePointSec: 210,
      clipEndSec: 250,
    });
  });

  it("edge commits are one undo step each", () => {
    pause().commitClipStartChange(92.5, 90);
    expect(undoManager.peekUndoLabel()).toBe("Adjust clip start");
    undoManager.undo();
    expect(pause().session.clipStartSec).toBe(92.5);
    pause().commitClipEndChange(5, 5);
    expect(undoManager.undoStack.length).toBe(0);
  });
});
