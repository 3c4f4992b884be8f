// What a restart for an update would lose. The batch export is checked here directly; the
// clip save flow and the drawing edit of a saved clip register their own state as they
// arrive, so these guards need no import of the player or the drawing tools.
import { useExportStore } from "./exportStore";

type Guard = () => boolean;

const saving = new Set<Guard>([() => useExportStore.getState().status === "exporting"]);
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
