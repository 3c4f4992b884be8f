// What a restart for an update would lose. The clip save flow, the drawing edit of a saved
// clip and the batch export register their state here as they arrive; with none of them
// running there is nothing to lose.

type Guard = () => boolean;

const saving = new Set<Guard>();
const unsaved = new Set<Guard>();

export function registerSaveGuard(kind: "saving" | "unsaved", guard: Guard): () => void {
  const set = kind === "saving" ? saving : unsaved;
  set.add(guard);
  return () => set.delete(guard);
}

export function isSaveInProgress(): boolean {
  return [...saving].some((guard) => guard());
}

export function hasUnsavedWork(): boolean {
  return [...unsaved].some((guard) => guard());
}
