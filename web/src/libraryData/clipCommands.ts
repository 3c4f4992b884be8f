import { invoke } from "../base/bridge";
import type { OverlayFrameArgs } from "../base/overlayUpload";
import type {
  ClipLocationType,
  ClipRecord,
  DrawingEvent,
  LibraryFileState,
  StandaloneNarration,
  VoiceTake,
} from "./libraryTypes";

export type SyncMode = "matched" | "kept";

export type AttachedVoiceResult = {
  durationSec: number;
  drawingEvents: DrawingEvent[];
  clipPausePointSec: number;
  freezeDurationSec: number;
  mainPauseVoice: VoiceTake | null;
  movingVideoNarrations: StandaloneNarration[];
};

export type NarrationResult = {
  durationSec: number;
  movingVideoNarrations: StandaloneNarration[];
};

type OverlayArgs = OverlayFrameArgs & {
  overlayFps: number;
  overlayWidth: number;
  overlayHeight: number;
};

export type SaveClipArgs = {
  source: string;
  sourceDisplayName: string;
  clipName: string;
  startSec: number;
  endSec: number;
  pausePointSec: number;
  createdAt: string;
  locationType: "workspace";
  locationId: null;
  drawing: ({ drawingPointSec: number } & OverlayArgs) | null;
  freezeDurationSec: number;
  tracking: ({ trackingPointSec: number } & OverlayArgs) | null;
};

export type SavedClipResult = {
  clipId: string;
  filePath: string;
  thumbnailPath: string;
  createdAt: string;
  durationSec: number;
  clipPausePointSec: number;
  drawingEvents?: DrawingEvent[];
  updatedAt?: string | null;
  movingVideoNarrations?: StandaloneNarration[];
};

export type ExtendedDrawingEventResult = {
  durationSec: number;
  drawingEvents: DrawingEvent[];
  clipPausePointSec: number;
  freezeDurationSec: number;
  movingVideoNarrations: StandaloneNarration[];
};

export type SaveClipDrawingArgs = {
  clipId: string;
  drawingPointSec: number;
} & OverlayArgs & { updatedAt: string };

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
  saveClip: (args: SaveClipArgs) => invoke<SavedClipResult>("save_clip", { ...args }),
  attachVoiceToDrawingEvent: (args: {
    clipId: string;
    eventTimestampSec: number;
    eventDurationSec: number;
    voiceAudioBase64: string;
    syncMode: SyncMode;
  }) => invoke<AttachedVoiceResult>("attach_voice_to_drawing_event", args),
  attachStandaloneNarration: (args: {
    clipId: string;
    narrationId: string | null;
    startSec: number;
    voiceAudioBase64: string;
  }) => invoke<NarrationResult>("attach_standalone_narration", args),
  deleteStandaloneNarration: (clipId: string, narrationId: string) =>
    invoke<NarrationResult>("delete_standalone_narration", { clipId, narrationId }),
  saveClipDrawing: (args: SaveClipDrawingArgs) =>
    invoke<SavedClipResult>("save_clip_drawing", { ...args }),
  extendDrawingEvent: (args: {
    clipId: string;
    eventTimestampSec: number;
    oldDurationSec: number;
    newDurationSec: number;
  }) => invoke<ExtendedDrawingEventResult>("extend_drawing_event", args),
  deleteDrawingEvent: (args: { clipId: string; eventTimestampSec: number; durationSec: number }) =>
    invoke<AttachedVoiceResult>("delete_drawing_event", args),
};
