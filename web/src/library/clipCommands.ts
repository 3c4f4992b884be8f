import { invoke } from "../shell/bridge";
import type { ClipLocationType, ClipRecord, LibraryFileState } from "./libraryTypes";

export const clipCommands = {
  deleteClip: (clipId: string) => invoke<void>("delete_clip", { clipId }),
  listClips: () => invoke<ClipRecord[]>("list_clips"),
  renameClipMetadata: (clipId: string, name: string) =>
    invoke<void>("rename_clip_metadata", { clipId, name }),
  moveClipLocation: (clipId: string, locationType: ClipLocationType, locationId: string | null) =>
    invoke<void>("move_clip_location", { clipId, locationType, locationId }),
  setClipAthletes: (clipId: string, athleteIds: string[]) =>
    invoke<void>("set_clip_athletes", { clipId, athleteIds }),
  loadLibraryState: () => invoke<LibraryFileState>("load_library_state"),
  saveLibraryState: (state: LibraryFileState) => invoke<void>("save_library_state", { state }),
};
