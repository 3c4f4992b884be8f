import { hasUnsavedWork, isSaveInProgress } from "../libraryData/saveGuards";
import { useAppUpdateStore } from "./appUpdateStore";

export type InstallBlock = "saveInProgress" | "unsavedWork";

/**
 * Starts the update install unless it would restart the program over work that is being
 * saved or not saved yet; answers why it refused, or null when the install started.
 */
export function guardedInstall(): InstallBlock | null {
  if (isSaveInProgress()) return "saveInProgress";
  if (hasUnsavedWork()) return "unsavedWork";
  void useAppUpdateStore.getState().installUpdate();
  return null;
}
