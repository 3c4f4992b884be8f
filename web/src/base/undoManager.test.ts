import { describe, expect, it } from "vitest";
import { UndoManager, type UndoCommand } from "./undoManager";

function counterCommands(manager: UndoManager, count: number, log: string[]) {
  for (let i = 1; i <= count; i++) {
    const command: UndoCommand = {
      id: `c${i}`,
      label: `step ${i}`,
      do: () => log.push(`do ${i}`),
      undo: () => log.push(`undo ${i}`),
    };
    manager.execute(command);
  }
}

describe("undo manager", () => {
  it("runs do on execute and redo, undo on undo, newest first", () => {
    const manager = new UndoManager();
    const log: string[] = [];
    counterCommands(manager, 2, log);
    expect(manager.undo()?.id).toBe("c2");
    expect(manager.undo()?.id).toBe("c1");
    expect(manager.undo()).toBeNull();
    expect(manager.redo()?.id).toBe("c1");
    expect(log).toEqual(["do 1", "do 2", "undo 2", "undo 1", "do 1"]);
    expect(manager.peekUndoLabel()).toBe("step 1");
    expect(manager.peekRedoLabel()).toBe("step 2");
  });

  it("keeps only the last 50 steps", () => {
    const manager = new UndoManager();
    counterCommands(manager, 51, []);
    let undone = 0;
    let last: UndoCommand | null = null;
    while (manager.canUndo()) {
      last = manager.undo();
      undone++;
    }
    expect(undone).toBe(50);
    expect(last?.id).toBe("c2");
  });

  it("redo does not drop steps beyond 50 when it pushes back", () => {
    const manager = new UndoManager();
    counterCommands(manager, 50, []);
    manager.undo();
    manager.redo();
    expect(manager.undoStack).toHaveLength(50);
    expect(manager.canRedo()).toBe(false);
  });

  it("a new command empties the redo stack", () => {
    const manager = new UndoManager();
    counterCommands(manager, 3, []);
    manager.undo();
    manager.undo();
    expect(manager.canRedo()).toBe(true);
    counterCommands(manager, 1, []);
    expect(manager.canRedo()).toBe(false);
    expect(manager.peekRedoLabel()).toBeNull();
  });

  it("notifies listeners on every change until they unsubscribe", () => {
    const manager = new UndoManager();
    let calls = 0;
    const unsubscribe = manager.subscribe(() => calls++);
    counterCommands(manager, 1, []);
    manager.undo();
    manager.redo();
    unsubscribe();
    manager.undo();
    expect(calls).toBe(3);
  });
});
