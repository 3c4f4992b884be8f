import { useSyncExternalStore } from "react";

export type UndoCommand = {
  id: string;
  label: string;
  do: () => void;
  undo: () => void;
};

const MAX_UNDO_STEPS = 50;

export class UndoManager {
  undoStack: UndoCommand[] = [];
  redoStack: UndoCommand[] = [];
  private listeners = new Set<() => void>();

  execute(command: UndoCommand): void {
    command.do();
    this.undoStack.push(command);
    if (this.undoStack.length > MAX_UNDO_STEPS) this.undoStack.shift();
    this.redoStack = [];
    this.notify();
  }

  undo(): UndoCommand | null {
    const command = this.undoStack.pop();
    if (!command) return null;
    command.undo();
    this.redoStack.push(command);
    this.notify();
    return command;
  }

  redo(): UndoCommand | null {
    const command = this.redoStack.pop();
    if (!command) return null;
    command.do();
    this.undoStack.push(command);
    this.notify();
    return command;
  }

  canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  peekUndoLabel(): string | null {
    return this.undoStack.at(-1)?.label ?? null;
  }

  peekRedoLabel(): string | null {
    return this.redoStack.at(-1)?.label ?? null;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

export const undoManager = new UndoManager();

const subscribe = (listener: () => void) => undoManager.subscribe(listener);

export function useUndoRedo() {
  const canUndo = useSyncExternalStore(subscribe, () => undoManager.canUndo());
  const canRedo = useSyncExternalStore(subscribe, () => undoManager.canRedo());
  return {
    canUndo,
    canRedo,
    undo: () => undoManager.undo(),
    redo: () => undoManager.redo(),
    undoLabel: undoManager.peekUndoLabel(),
    redoLabel: undoManager.peekRedoLabel(),
  };
}
